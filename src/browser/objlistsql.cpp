// Object list queries, column layouts and row conversion.
#include "browser/objlistsql.h"

#include "core/kdsub_catalog.h"
#include "core/kdsub_object.h"
#include "core/kdsub_text.h"

#include <cmath>
#include <map>
#include <vector>

namespace {

// The per-type texts: the code, the schema column (after an empty WHERE text / after a WHERE
// text), the name condition, and the detail, plain and all-types SELECT lists.
struct TypeTexts {
    // PlanOf aside, the statement builder reaches these texts by code: CompleteObjectSelect turns
    // the code into a name with NameOfObjectType and looks that name up, so the code here and the
    // map key must name the same kind.
    int Code;
    // It ends in a space because a condition such as "= 'public'" is appended straight after it.
    const char *SchemaColumn; // without the leading "WHERE " / "AND   "
    // It follows the schema condition, so it can begin with AND; the quoted name pattern is
    // appended after its closing LIKE and space.
    const char *NameCondition;
    // Used with TreeData on. The first five result columns are kind, name, schema, kind again and
    // OID; the converter relies on these places, and on the ones after them, by number.
    QString Detail;
    // Used with TreeData off. The OID is the last column here, not the fifth, and the converter
    // drops it from the sub-items.
    QString Plain;
    // Sixteen columns for each kind, with NULL or 0 where a kind has nothing to give: these
    // SELECTs are joined by UNION ALL, which refuses parts with different column counts.
    QString All;
};

// The all-types TYPE list casts the kind letter to text: the other SELECTs have NULL in those
// columns, which the server resolves to text before it meets the "char" of typtype, and a
// UNION of text and "char" is refused.
const std::map<QString, TypeTexts> &typeTexts()
{
    // Built at the first call and never changed, so the pointers findType hands out stay valid.
    // Adding, removing or moving a result column in one of these texts also means changing the
    // column numbers in columnStep and the layout in ObjectListColumns, because nothing ties them
    // together by name.
    static const std::map<QString, TypeTexts> texts{
        {QStringLiteral("TABLE"),
         {45, "TblNsp.nspname ", "AND   TblInf.relname LIKE ",
          QStringLiteral("SELECT 'TABLE' AS OBJECT_TYPE, TblInf.relname AS TABLE_NAME, TblNsp.nspname AS TABLE_SCHEMA, 'TABLE' AS OBJECT_TYPE, TblInf.oid AS TABLE_OID, COALESCE(TblSpe.spcname,         (SELECT TblSpe.spcname            FROM pg_database D LEFT JOIN pg_tablespace TblSpe ON D.dattablespace = TblSpe.oid           WHERE D.datname = current_database()))  AS TBS_NAME, "
                         "CASE WHEN TblInf.relpages = 0 AND TblInf.reltuples < 0 AND TblInf.relkind IN ('r', 't') THEN NULL ELSE TblInf.relpages::bigint * current_setting('block_size')::bigint END as USE_SIZE, "
                         "CASE TblInf.relhasindex    WHEN 'TRUE' THEN '○' ELSE '－' END AS TABLE_INDEX, "
                         "CASE TblInf.relhastriggers WHEN 'TRUE' THEN '○' ELSE '－' END AS TABLE_TRIGGER, "
                         "CASE TblInf.relhasrules    WHEN 'TRUE' THEN '○' ELSE '－' END AS TABLE_RULES, "
                         "CASE TblInf.relhassubclass WHEN 'TRUE' THEN '○' ELSE '－' END AS TABLE_INHERITANCE, "
                         "TblRol.rolname AS OWNER, "
                         "obj_description(TblInf.oid, 'pg_class') AS COMMENTS "),
          QStringLiteral("SELECT 'TABLE' AS OBJECT_TYPE, TblInf.relname AS TABLE_NAME, TblNsp.nspname AS TABLE_SCHEMA, 'TABLE' AS OBJECT_TYPE, TblRol.rolname AS OWNER, obj_description(TblInf.oid, 'pg_class') AS COMMENTS, TblInf.oid AS OBJECT_ID "),
          QStringLiteral("SELECT 'TABLE'      AS OBJECT_TYPE,   TblInf.relname AS OBJECT_NAME,   TblNsp.nspname AS OBJECT_SCHEMA, 'TABLE'      AS OBJECT_TYPE,   TblInf.oid     AS OBJECT_OID,    NULL           AS TABLE_NAME,    NULL           AS ARGUMENT,      NULL           AS RETURN_VALUE,  TblRol.rolname AS OWNER,         obj_description(TblInf.oid, 'pg_class') AS COMMENTS, 0              AS OBJECT_OID,    NULL           AS TYPE_KIND,     NULL           AS DUMMY_COL1,    NULL           AS ARG_TBLNAME,   NULL           AS DEL_ARGUMENT,  NULL           AS TYPE_KIND      ")}},
        {QStringLiteral("INDEX"),
         {46, "N.nspname ", "AND   C.relname LIKE ",
          QStringLiteral("SELECT 'INDEX' AS OBJECT_TYPE, C.relname AS INDEX_NAME, N.nspname AS INDEX_SCHEMA, 'INDEX' AS OBJECT_TYPE, C.oid AS INDEX_OID, COALESCE(T.spcname , (SELECT T.spcname FROM pg_database D LEFT JOIN pg_tablespace T ON D.dattablespace = T.oid WHERE D.datname = current_database()))  AS tblsp_name, "
                         "CASE WHEN C.relpages = 0 AND C.reltuples < 0 AND C.relkind = 'i' THEN NULL ELSE C.relpages::bigint * current_setting('block_size')::bigint END as USE_SIZE, "
                         "C2.relname AS TABLE_NAME, "
                         "N2.nspname AS TABLE_SCHEMA, "
                         "TblRol.rolname AS OWNER, "
                         "D.description AS COMMENTS "),
          QStringLiteral("SELECT 'INDEX' AS OBJECT_TYPE, C.relname AS INDEX_NAME, N.nspname AS INDEX_SCHEMA, 'INDEX' AS OBJECT_TYPE, TblRol.rolname AS OWNER, D.description AS COMMENTS, C.oid AS OBJECT_ID "),
          QStringLiteral("SELECT 'INDEX' AS OBJECT_TYPE,   C.relname AS OBJECT_NAME,   N.nspname AS OBJECT_SCHEMA, 'INDEX' AS OBJECT_TYPE,   C.oid     AS OBJECT_OID,    NULL      AS TABLE_NAME,    NULL      AS ARGUMENT,      NULL      AS RETURN_VALUE,  TblRol.rolname AS OWNER,    obj_description(C.oid, 'pg_class') AS COMMENTS, 0         AS OBJECT_OID,    NULL      AS TYPE_KIND,     NULL      AS DUMMY_COL1,    NULL      AS ARG_TBLNAME,   NULL      AS DEL_ARGUMENT,  NULL      AS TYPE_KIND      ")}},
        {QStringLiteral("VIEW"),
         {47, "TblNsp.nspname ", "AND   TblInf.relname LIKE ",
          QStringLiteral("SELECT 'VIEW' AS OBJECT_TYPE, TblInf.relname AS TABLE_NAME, TblNsp.nspname AS TABLE_SCHEMA, 'VIEW' AS OBJECT_TYPE, TblInf.oid AS TABLE_OID, TblRol.rolname AS OWNER, obj_description(TblInf.oid, 'pg_class') AS COMMENTS "),
          QStringLiteral("SELECT 'VIEW' AS OBJECT_TYPE, TblInf.relname AS TABLE_NAME, TblNsp.nspname AS TABLE_SCHEMA, 'VIEW' AS OBJECT_TYPE, TblRol.rolname AS OWNER, obj_description(TblInf.oid, 'pg_class') AS COMMENTS, TblInf.oid AS OBJECT_ID "),
          QStringLiteral("SELECT 'VIEW'       AS OBJECT_TYPE,   TblInf.relname AS OBJECT_NAME,   TblNsp.nspname AS OBJECT_SCHEMA, 'VIEW'       AS OBJECT_TYPE,   TblInf.oid     AS OBJECT_OID,    NULL           AS TABLE_NAME,    NULL           AS ARGUMENT,      NULL           AS RETURN_VALUE,  TblRol.rolname AS OWNER,         obj_description(TblInf.oid, 'pg_class') AS COMMENTS, 0              AS OBJECT_OID,    NULL           AS TYPE_KIND,     NULL           AS DUMMY_COL1,    NULL           AS ARG_TBLNAME,   NULL           AS DEL_ARGUMENT,  NULL           AS TYPE_KIND      ")}},
        {QStringLiteral("FUNCTION"),
         {52, "Nms.nspname ", "AND   Prc.proname LIKE ",
          QStringLiteral("SELECT 'FUNCTION', Prc.proname, Nms.nspname, 'FUNCTION', Prc.oid, CASE   WHEN Prc.proallargtypes IS NULL     THEN  array_to_string(Prc.proargtypes, '\r\n')   ELSE    array_to_string(Prc.proallargtypes, '\r\n') END AS AryType, Typ.typname, TblRol.rolname AS OWNER, obj_description(Prc.oid, 'pg_proc') AS Comment, NULL, Prc.oid, NULL, NULL, NULL, CASE   WHEN Prc.proargmodes IS NULL     THEN  ''   ELSE    array_to_string(Prc.proargmodes, '\r\n') END AS AryMode "),
          QStringLiteral("SELECT 'FUNCTION', Prc.proname, Nms.nspname, 'FUNCTION', CASE   WHEN Prc.proallargtypes IS NULL     THEN  array_to_string(Prc.proargtypes, '\r\n')   ELSE    array_to_string(Prc.proallargtypes, '\r\n') END AS AryType, Typ.typname, TblRol.rolname AS OWNER, obj_description(Prc.oid, 'pg_proc') AS Comment, NULL , NULL , Prc.oid, NULL , NULL , NULL , CASE   WHEN Prc.proargmodes IS NULL     THEN  ''   ELSE    array_to_string(Prc.proargmodes, '\r\n') END AS AryMode, Prc.oid AS OBJECT_ID "),
          QStringLiteral("SELECT 'FUNCTION'   AS OBJECT_TYPE,   Prc.proname    AS OBJECT_NAME,   Nms.nspname    AS OBJECT_SCHEMA, 'FUNCTION'   AS OBJECT_TYPE,   Prc.oid        AS OBJECT_OID,    NULL           AS TABLE_NAME,    CASE   WHEN Prc.proallargtypes IS NULL     THEN  array_to_string(Prc.proargtypes, '\r\n')   ELSE    array_to_string(Prc.proallargtypes, '\r\n') END AS AryType ,      Typ.typname    AS RETURN_VALUE,  TblRol.rolname AS OWNER,         obj_description(Prc.oid, 'pg_proc') AS COMMENTS, Prc.oid        AS OBJECT_OID,    NULL           AS TYPE_KIND,     NULL           AS DUMMY_COL1,    NULL           AS ARG_TBLNAME,   CASE   WHEN Prc.proargmodes IS NULL     THEN  ''   ELSE    array_to_string(Prc.proargmodes, '\r\n') END AS DEL_ARGUMENT, NULL AS TYPE_KIND                ")}},
        {QStringLiteral("TYPE"),
         {55, "N.nspname ", "AND   T.typname LIKE ",
          QStringLiteral("SELECT 'TYPE', T.typname, N.nspname, 'TYPE', T.oid, T.typtype, TblRol.rolname AS OWNER, obj_description(T.oid, 'pg_type') AS Comment, NULL,  NULL,  T.oid, NULL,  NULL,  NULL,  NULL,  T.typtype "),
          QStringLiteral("SELECT 'TYPE', T.typname, N.nspname, 'TYPE', TblRol.rolname AS OWNER, obj_description(T.oid, 'pg_type') AS Comment, NULL,  NULL,  NULL,  NULL,  T.oid, NULL,  NULL,  NULL,  NULL,  T.typtype, T.oid AS OBJECT_ID "),
          QStringLiteral("SELECT 'TYPE'  AS OBJECT_TYPE,   T.typname AS OBJECT_NAME,   N.nspname AS OBJECT_SCHEMA, 'TYPE'  AS OBJECT_TYPE,   T.oid     AS OBJECT_OID,    NULL      AS TABLE_NAME,    NULL      AS ARGUMENT,      NULL      AS RETURN_VALUE,  TblRol.rolname AS OWNER,    obj_description(T.oid, 'pg_type') AS COMMENTS, T.oid     AS OBJECT_OID,    T.typtype::text AS TYPE_KIND,     NULL      AS DUMMY_COL1,    NULL      AS ARG_TBLNAME,   NULL      AS DEL_ARGUMENT,  T.typtype::text AS TYPE_KIND      ")}},
        {QStringLiteral("TRIGGER"),
         {57, "Nms.nspname ", "AND   TrgInf.tgname LIKE ",
          QStringLiteral("SELECT 'TRIGGER', TrgInf.tgname, Nms.nspname, 'TRIGGER', TrgInf.oid, TblInf.relname, Nms.nspname, pg_get_triggerdef(TrgInf.oid, True) AS TrgTim, pg_get_triggerdef(TrgInf.oid, True) AS TrgEve, FncNms.nspname, FncInf.proname, TblRol.rolname AS OWNER, TrgCom.description, TblInf.relname "),
          QStringLiteral("SELECT 'TRIGGER', TrgInf.tgname, Nms.nspname, 'TRIGGER', TblInf.relname, TblRol.rolname AS OWNER, TrgCom.description, NULL, NULL, NULL, NULL, NULL, NULL, TblInf.relname, TrgInf.oid AS OBJECT_ID "),
          QStringLiteral("SELECT 'TRIGGER'    AS OBJECT_TYPE,   TrgInf.tgname  AS OBJECT_NAME,   Nms.nspname    AS OBJECT_SCHEMA, 'TRIGGER'    AS OBJECT_TYPE,   TrgInf.oid     AS OBJECT_OID,    TblInf.relname AS TABLE_NAME,    NULL           AS ARGUMENT,      NULL           AS RETURN_VALUE,  TblRol.rolname AS OWNER,         obj_description(TrgInf.oid, 'pg_trigger') AS COMMENTS, 0              AS OBJECT_OID,    NULL           AS TYPE_KIND,     NULL           AS DUMMY_COL1,    TblInf.relname AS ARG_TBLNAME,   NULL           AS DEL_ARGUMENT,  NULL           AS TYPE_KIND      ")}},
        {QStringLiteral("RULE"),
         {127, "ns.nspname ", "AND   r.rulename LIKE ",
          QStringLiteral(" SELECT 'RULE', r.rulename, ns.nspname, 'RULE', r.oid, c.relname, ns.nspname, CASE ev_type WHEN '1' THEN 'SELECT' WHEN '2' THEN 'UPDATE' WHEN '3' THEN 'INSERT' WHEN '4' THEN 'DELETE' ELSE '(Unknown)' END AS ev_typename, CASE is_instead WHEN true THEN 'INSTEAD' ELSE 'ALSO' END AS ev_action, CASE ev_enabled WHEN 'O' THEN 'Origin' WHEN 'D' THEN 'Disable' WHEN 'R' THEN 'Replica' WHEN 'A' THEN 'Always' ELSE '(Unknown)' END AS ev_enabledname,TblRol.rolname AS OWNER,  cm.description, NULL,  c.relname "),
          QStringLiteral(" SELECT 'RULE', r.rulename, ns.nspname, 'RULE', c.relname,TblRol.rolname AS OWNER,  cm.description, NULL, NULL, NULL, NULL, NULL, NULL, c.relname, r.oid AS OBJECT_ID "),
          QStringLiteral(" SELECT 'RULE' AS OBJECT_TYPE, r.rulename AS OBJECT_NAME, ns.nspname AS OBJECT_SCHEMA, 'RULE' AS OBJECT_TYPE, r.oid AS OBJECT_OID, c.relname AS TABLE_NAME, NULL AS ARGUMENT, NULL AS RETURN_VALUE, TblRol.rolname AS OWNER, obj_description(r.oid, 'pg_rewrite') AS COMMENTS,  0 AS OBJECT_OID, NULL AS TYPE_KIND, NULL AS DUMMY_COL1, c.relname AS ARG_TBLNAME, NULL AS DEL_ARGUMENT, NULL AS TYPE_KIND ")}},
        {QStringLiteral("SEQUENCE"),
         {58, "N.nspname ", "AND   C.relname LIKE ",
          QStringLiteral("SELECT 'SEQUENCE', C.relname, N.nspname, 'SEQUENCE', C.oid, '' AS LAST_VALUE , '' AS MIN, '' AS MAX, '' AS INQ, '' AS CYCLE, '' AS CHACH, TblRol.rolname AS OWNER, obj_description(C.oid, 'pg_class') AS Comment "),
          QStringLiteral("SELECT 'SEQUENCE', C.relname, N.nspname, 'SEQUENCE', TblRol.rolname AS OWNER, obj_description(C.oid, 'pg_class') AS Comment, C.oid AS OBJECT_ID "),
          QStringLiteral("SELECT 'SEQUENCE' AS OBJECT_TYPE,   C.relname    AS OBJECT_NAME,   N.nspname    AS OBJECT_SCHEMA, 'SEQUENCE' AS OBJECT_TYPE,   C.oid        AS OBJECT_OID,    NULL         AS TABLE_NAME,    NULL         AS ARGUMENT,      NULL         AS RETURN_VALUE,  TblRol.rolname AS OWNER,       obj_description(C.oid, 'pg_class') AS COMMENTS, 0            AS OBJECT_OID,    NULL         AS TYPE_KIND,     NULL         AS DUMMY_COL1,    NULL         AS ARG_TBLNAME,   NULL         AS DEL_ARGUMENT,  NULL         AS TYPE_KIND      ")}},
        {QStringLiteral("CONSTRAINT"),
         {66, "ConNsp.nspname ", "AND   ConInf.conname LIKE ",
          QStringLiteral("SELECT 'CONSTRAINT',           ConInf.conname,           ConNsp.nspname,           'CONSTRAINT',           ConInf.oid,               UPPER(ConInf.contype) ,   TblInf.relname,           TblNsp.nspname,           TblRol.rolname AS OWNER,  obj_description(ConInf.oid, 'pg_constraint') AS Comment, NULL,                     NULL,                     NULL,                     TblInf.relname,           obj_description(ConInf.oid, 'pg_constraint') AS Comment "),
          QStringLiteral("SELECT 'CONSTRAINT', ConInf.conname, ConNsp.nspname, 'CONSTRAINT', UPPER(ConInf.contype), TblInf.relname, TblRol.rolname AS OWNER, obj_description(ConInf.oid, 'pg_constraint') AS Comment, NULL, NULL, NULL, NULL, NULL, TblInf.relname, ConInf.oid AS OBJECT_ID "),
          QStringLiteral("SELECT 'CONSTRAINT' AS OBJECT_TYPE,   ConInf.conname AS OBJECT_NAME,   ConNsp.nspname AS OBJECT_SCHEMA, 'CONSTRAINT' AS OBJECT_TYPE,   ConInf.oid     AS OBJECT_OID,    TblInf.relname AS OBJECT_TYPE,   NULL           AS ARGUMENT,      NULL           AS RETURN_VALUE,  TblRol.rolname AS OWNER,         obj_description(ConInf.oid, 'pg_constraint') AS COMMENTS, 0              AS OBJECT_OID,    NULL           AS TYPE_KIND,     NULL           AS DUMMY_COL1,    TblInf.relname AS ARG_TBLNAME,   NULL           AS DEL_ARGUMENT,  NULL           AS TYPE_KIND      ")}},
    };
    return texts;
}

// The match is exact and case-sensitive. "%" is no key of the map, so it gives nullptr, which the
// functions below take to mean the list of all types.
const TypeTexts *findType(const QString &T)
{
    const auto &texts = typeTexts();
    const auto it = texts.find(T);
    return it == texts.end() ? nullptr : &it->second;
}

// Builds a layout from (caption, value, width, alignment) rows.
struct ColumnRow {
    const char *Caption;
    // The value name of the column's width. It is decoded as Latin-1, while the caption is decoded
    // as UTF-8, so it has to stay plain ASCII.
    const char *Value;
    int Width;
    Qt::Alignment Align;
};

QList<TObjListColumn> makeColumns(std::initializer_list<ColumnRow> rows)
{
    QList<TObjListColumn> cols;
    // The last field of a column is true for these four captions alone. They are compared by their
    // full text, so rewording one of them in a layout below without changing it here turns the
    // flag off.
    static const QStringList names{QStringLiteral("オブジェクト名"), QStringLiteral("スキーマ"),
                                   QStringLiteral("テーブル名"), QStringLiteral("テーブルスキーマ")};
    for (const ColumnRow &r : rows) {
        const QString caption = QString::fromUtf8(r.Caption);
        cols.append({caption, QString::fromLatin1(r.Value), r.Width, r.Align, names.contains(caption)});
    }
    return cols;
}

// Short names for the layout tables below. Functions with a parameter or local called C or R hide
// them, so they cannot be used as alignments there.
constexpr Qt::Alignment L = Qt::AlignLeft;
constexpr Qt::Alignment R = Qt::AlignRight;
constexpr Qt::Alignment C = Qt::AlignHCenter;

QString upper(const QString &s) { return s.toUpper(); }

// The words of the clause between a trigger's name and "ON": quoted names are one word
// (kept with their quotes, so they never match a keyword).
QStringList triggerClauseWords(const QString &definition)
{
    // For "CREATE TRIGGER t1 BEFORE INSERT OR UPDATE OF a ON tbl" the result is BEFORE, INSERT,
    // OR, UPDATE, OF, a. A text that does not open as a trigger definition gives an empty list,
    // and the timing and the events then come out empty.
    QStringList words;
    qsizetype i = 0;
    const qsizetype n = definition.size();
    // Shares the position i with the code below, so each call goes on where the last one stopped.
    // An empty result means the end of the text, since a word found has at least one character.
    auto readWord = [&]() -> QString {
        while (i < n && definition.at(i).isSpace())
            ++i;
        if (i >= n)
            return QString();
        const qsizetype start = i;
        if (definition.at(i) == u'"') {
            ++i;
            while (i < n) {
                if (definition.at(i) == u'"') {
                    // A doubled quote inside a quoted name stands for one quote character and does
                    // not end the name: "a""b" is read as one word. Without this the rest of the
                    // name would be read as words of its own, and could pass for a keyword.
                    if (i + 1 < n && definition.at(i + 1) == u'"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else {
            // A bare word ends at white space or at a quote, but not at a comma: in "a, b" the
            // first word is "a,". That does no harm, as column names are passed over by
            // TriggerEvents.
            while (i < n && !definition.at(i).isSpace() && definition.at(i) != u'"')
                ++i;
        }
        return definition.mid(start, i - start);
    };
    // "CREATE [CONSTRAINT] TRIGGER name"
    QString w = readWord();
    if (upper(w) != QLatin1String("CREATE"))
        return words;
    w = readWord();
    // CONSTRAINT is optional, so it is stepped over before TRIGGER is required.
    if (upper(w) == QLatin1String("CONSTRAINT"))
        w = readWord();
    if (upper(w) != QLatin1String("TRIGGER"))
        return words;
    // The name has to be consumed here: an unquoted trigger called before or insert would
    // otherwise be taken for a timing or an event.
    readWord(); // the trigger's name
    for (;;) {
        w = readWord();
        // Stopping at ON keeps the table's name and the rest of the definition (FOR EACH ROW,
        // WHEN, the function) out of the list, where their words could match an event.
        if (w.isEmpty() || w == QLatin1String("ON"))
            break;
        words << w;
    }
    return words;
}

QString trim(const QString &s) { return TrimBlanks(s); }

} // namespace

// Turns the selected tree node into the type and schema to list. Fill is set at the very end, so a
// level that is switched off, or one deeper than 2, returns the filter as it was initialised and
// asks for no fill.
TListFilter ChooseListFilter(int Level, TTreeOrder Order, const QString &NodeText,
                             const QString &ParentText, int Disp, const QString &LoginSchema,
                             bool ShowLevel0, bool ShowLevel1)
{
    TListFilter f;
    // Every schema (of the display filter), or the login schema alone with Disp 1.
    const auto allSchemas = [&] {
        if (Disp == 1)
            f.S = LoginSchema;
        else
            f.AllSchemas = true;
    };
    switch (Level) {
    case 0:
        if (!ShowLevel0)
            return f;
        // "%" stands for all types. It is compared as a text by the converter, so it must be
        // passed on unchanged.
        f.T = QStringLiteral("%");
        allSchemas();
        break;
    case 1:
        if (!ShowLevel1)
            return f;
        // What a level 1 node names depends on the order of the tree: a schema, listed with all
        // its types, or a type, listed over the schemas that allSchemas chooses. Disp plays no
        // part when the node itself is the schema.
        if (Order == TTreeOrder::SchemaFirst) {
            f.T = QStringLiteral("%");
            f.S = NodeText;
        } else {
            f.T = NodeText;
            allSchemas();
        }
        break;
    case 2:
        // Both orders end in the same filter: TABLE under public with the schema first, and public
        // under TABLE with the type first, each give T = TABLE and S = public.
        if (Order == TTreeOrder::SchemaFirst) {
            f.T = NodeText;
            f.S = ParentText;
        } else {
            f.T = ParentText;
            f.S = NodeText;
        }
        break;
    default:
        return f;
    }
    f.Fill = true;
    return f;
}

// Returns the operator and its right side without the column, because the column differs by kind:
// CompleteObjectSelect puts SchemaColumn in front, and SequenceValuesSQL its own N.nspname.
QString SchemaCondition(const TListFilter &F, int Disp, const QStringList &Stored)
{
    if (F.AllSchemas) {
        // Display mode 2 limits the list to the stored schemas. With none stored it falls through
        // to the condition below, since "IN ()" is a syntax error on the server.
        if (Disp == 2 && !Stored.isEmpty()) {
            QStringList literals;
            for (const QString &name : Stored)
                literals << QuoteLiteral(name);
            return QStringLiteral("IN (") + literals.join(u',') + u')';
        }
        // The text must not be empty even when no schema is left out: the callers have already
        // written the column name in front of it.
        return QStringLiteral("IS NOT NULL");
    }
    // The tree's one node for the temporary schemas of every session.
    if (F.S == QLatin1String("pg_temp") || F.S == QLatin1String("pg_toast_temp"))
        return QStringLiteral("LIKE ") + LikePrefixLiteral(F.S + u'_');
    // Any other schema is compared for equality, so an underscore or a percent sign in its name
    // stands for itself and does not act as a wildcard.
    return QStringLiteral("= ") + QuoteLiteral(F.S);
}

// The result goes after LIKE. With FindAuto on, "abc" becomes "%abc%" and an empty text becomes
// "%%", which matches every name; with it off, "abc" finds just that name. An underscore is left
// alone and so matches any one character.
QString NamePattern(const QString &FindText, bool FindAuto)
{
    const QString text = trim(FindText);
    // A percent sign typed by the user means the pattern is already complete: "abc%" stays a
    // prefix search and is not widened to "%abc%%".
    if (FindAuto && !FindText.contains(u'%'))
        return u'%' + text + u'%';
    return text;
}

const QStringList &ObjectListTypeNames()
{
    // The order here is the order of the SELECTs in the all-types query. Each name must also be a
    // key of typeTexts, because ObjectListQuery uses what findType returns for it without a null
    // check.
    static const QStringList names{
        QStringLiteral("TABLE"),   QStringLiteral("INDEX"),   QStringLiteral("VIEW"),
        QStringLiteral("FUNCTION"), QStringLiteral("TYPE"),   QStringLiteral("TRIGGER"),
        QStringLiteral("RULE"),    QStringLiteral("SEQUENCE"), QStringLiteral("CONSTRAINT")};
    return names;
}

// Puts one SELECT together: the given list, the FROM and WHERE texts of the kind, then the schema
// condition C and the name pattern N. C is finished SQL and goes in as it is, while N is a raw
// pattern that is quoted here.
QString CompleteObjectSelect(int Code, const QString &SelectList, const QString &C,
                             const QString &N, int DBVer)
{
    const TypeTexts *texts = findType(NameOfObjectType(Code));
    QString from, where;
    ObjectListSQL(Code, from, where);
    // A kind without texts has no schema column or name condition to use, so its statement goes
    // out without C and N.
    if (!texts)
        return SelectList + from + u' ' + where;
    // A trigger's schema is its table's (Nms joins the table's namespace), whatever the
    // table's kind: a foreign table's or view's triggers are listed like a table's.
    where += where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND   ");
    where += QString::fromLatin1(texts->SchemaColumn) + C;
    where += u' ' + QString::fromLatin1(texts->NameCondition) + QuoteLiteral(N);
    // DBVer is in the server's number form, where 9.5.0 is 90500, so this applies from 9.5 on. It
    // can begin with AND because the schema and name conditions are already in place.
    if (Code == ObjectTypeCode::Function && DBVer > 90499)
        where += QStringLiteral(" AND   Not(Prc.proname = 'nvarchar' AND ('6001' && Prc.proargtypes or '6001' && Prc.proargtypes))");
    return SelectList + from + u' ' + where;
}

// Gives one text for a known type, and for anything else the lines of the all-types query: nine
// SELECTs with eight UNION ALL lines between them. TreeData changes the SELECT list of a single
// type; for all types it affects the layout and the conversion, not the query.
QStringList ObjectListQuery(const QString &T, bool TreeData, const QString &C, const QString &N,
                            int DBVer)
{
    if (const TypeTexts *texts = findType(T))
        return {CompleteObjectSelect(texts->Code, TreeData ? texts->Detail : texts->Plain, C, N, DBVer)};
    QStringList lines;
    for (const QString &name : ObjectListTypeNames()) {
        // The separator goes in front of each SELECT except the first, so the query neither starts
        // nor ends with UNION ALL.
        if (!lines.isEmpty())
            lines << QStringLiteral("UNION ALL");
        const TypeTexts *texts = findType(name);
        lines << CompleteObjectSelect(texts->Code, texts->All, C, N, DBVer);
    }
    return lines;
}

QString TypeNameMapSQL()
{
    // The OID, name and schema are what the converter looks up in its type map to name arguments.
    // The LEFT JOIN keeps a type in the result even when no schema row matches it.
    return QStringLiteral(" SELECT  TY.oid,        TY.typname,        NA.nspname "
                          "FROM    pg_type TY LEFT JOIN pg_namespace NA ON TY.typnamespace = NA.oid "
                          "ORDER BY TY.oid");
}

// The layout has to follow the order of the converted rows: the first column shows the caption and
// column i + 1 shows sub-item i. A detail TABLE row has 13 result columns; the first is the kind,
// the second the caption, and columns 3 to 13 give 11 sub-items, which makes the 12 columns below.
// Sub-items beyond the layout are kept in the row but have no column.
QList<TObjListColumn> ObjectListColumns(const QString &T, bool TreeData)
{
    const bool typed = findType(T) != nullptr;
    if (typed && TreeData) {
        if (T == QLatin1String("TABLE"))
            return makeColumns({{"オブジェクト名", "TABLE0", 200, L}, {"スキーマ", "TABLE1", 100, L},
                                {"タイプ", "TABLE2", 140, L}, {"OID", "TABLE3", 100, R},
                                {"テーブルスペース", "TABLE4", 140, L}, {"サイズ(KB)", "TABLE5", 140, R},
                                {"インデックス", "TABLE6", 100, C}, {"トリガー", "TABLE7", 80, C},
                                {"ルール", "TABLE8", 80, C}, {"継承", "TABLE9", 80, C},
                                {"作成者", "TABLE10", 100, L}, {"コメント", "TABLE11", 200, L}});
        if (T == QLatin1String("INDEX"))
            return makeColumns({{"オブジェクト名", "INDEX0", 200, L}, {"スキーマ", "INDEX1", 100, L},
                                {"タイプ", "INDEX2", 140, L}, {"OID", "INDEX3", 100, R},
                                {"テーブルスペース", "INDEX4", 140, L}, {"サイズ(KB)", "INDEX5", 120, R},
                                {"テーブル名", "INDEX6", 140, L}, {"テーブルスキーマ", "INDEX7", 140, L},
                                {"作成者", "INDEX8", 100, L}, {"コメント", "INDEX9", 200, L}});
        if (T == QLatin1String("VIEW"))
            return makeColumns({{"オブジェクト名", "VIEW0", 200, L}, {"スキーマ", "VIEW1", 100, L},
                                {"タイプ", "VIEW2", 140, L}, {"OID", "VIEW3", 100, R},
                                {"作成者", "VIEW4", 100, L}, {"コメント", "VIEW5", 200, L}});
        // Eight columns, while a converted row has 13 sub-items. The rest are not displayed: among
        // them are the OID at sub-item 8 and the identity arguments at sub-item 12.
        if (T == QLatin1String("FUNCTION"))
            return makeColumns({{"オブジェクト名", "FUNCTION0", 200, L}, {"スキーマ", "FUNCTION1", 100, L},
                                {"タイプ", "FUNCTION2", 140, L}, {"OID", "FUNCTION3", 100, R},
                                {"引数", "FUNCTION4", 100, L}, {"戻り値", "FUNCTION5", 100, L},
                                {"作成者", "FUNCTION6", 100, L}, {"コメント", "FUNCTION7", 200, L}});
        if (T == QLatin1String("TYPE"))
            return makeColumns({{"オブジェクト名", "TYPE0", 200, L}, {"スキーマ", "TYPE1", 100, L},
                                {"タイプ", "TYPE2", 140, L}, {"OID", "TYPE3", 100, R},
                                {"タイプ種別", "TYPE4", 100, L}, {"作成者", "TYPE5", 100, L},
                                {"コメント", "TYPE6", 200, L}});
        // The SELECT ends with the table name once more. It becomes sub-item 11, one past the last
        // column here, the same place it has for rules and constraints.
        if (T == QLatin1String("TRIGGER"))
            return makeColumns({{"オブジェクト名", "TRIGGER0", 200, L}, {"スキーマ", "TRIGGER1", 100, L},
                                {"タイプ", "TRIGGER2", 140, L}, {"OID", "TRIGGER3", 100, R},
                                {"テーブル名", "TRIGGER4", 140, L}, {"テーブルスキーマ", "TRIGGER5", 140, L},
                                {"タイミング", "TRIGGER6", 100, L}, {"イベント", "TRIGGER7", 100, L},
                                {"ﾌｧﾝｸｼｮﾝｽｷｰﾏ", "TRIGGER8", 140, L}, {"使用ファンクション", "TRIGGER9", 140, L},
                                {"作成者", "TRIGGER10", 100, L}, {"コメント", "TRIGGER11", 200, L}});
        if (T == QLatin1String("RULE"))
            return makeColumns({{"オブジェクト名", "RULE0", 200, L}, {"スキーマ", "RULE1", 100, L},
                                {"タイプ", "RULE2", 140, L}, {"OID", "RULE3", 100, R},
                                {"テーブル名", "RULE4", 140, L}, {"テーブルスキーマ", "RULE5", 140, L},
                                {"イベント", "RULE6", 100, L}, {"動作種別", "RULE7", 100, L},
                                {"制御", "RULE8", 100, L}, {"作成者", "RULE9", 100, L},
                                {"コメント", "RULE10", 140, L}});
        // The six value columns are not filled from the query, which has empty texts there, but
        // from the values the converter asks for separately. Their order is the order in which
        // both sequence statements return them.
        if (T == QLatin1String("SEQUENCE"))
            return makeColumns({{"オブジェクト名", "SEQUENCE0", 200, L}, {"スキーマ", "SEQUENCE1", 100, L},
                                {"タイプ", "SEQUENCE2", 140, L}, {"OID", "SEQUENCE3", 100, R},
                                {"現在値", "SEQUENCE4", 100, R}, {"最小値", "SEQUENCE5", 100, R},
                                {"最大値", "SEQUENCE6", 100, R}, {"増分", "SEQUENCE7", 100, R},
                                {"サイクル", "SEQUENCE8", 100, R}, {"キャッシュ", "SEQUENCE9", 100, R},
                                {"作成者", "SEQUENCE10", 100, L}, {"コメント", "SEQUENCE11", 200, L}});
        // CONSTRAINT
        return makeColumns({{"オブジェクト名", "CONSTRAINT0", 200, L}, {"スキーマ", "CONSTRAINT1", 100, L},
                            {"タイプ", "CONSTRAINT2", 140, L}, {"OID", "CONSTRAINT3", 100, R},
                            {"制約種別", "CONSTRAINT4", 100, L}, {"テーブル名", "CONSTRAINT5", 140, L},
                            {"テーブルスキーマ", "CONSTRAINT6", 140, L}, {"作成者", "CONSTRAINT7", 100, L},
                            {"コメント", "CONSTRAINT8", 200, L}});
    }
    // The plain lists take their widths from one shared set of SOURCE names, so a width stored for
    // one kind serves the others too. The numbers do not follow the column order: SOURCE7, the
    // owner, stands before SOURCE5, the comment.
    if (typed) {
        if (T == QLatin1String("FUNCTION"))
            return makeColumns({{"オブジェクト名", "SOURCE0", 200, L}, {"スキーマ", "SOURCE1", 100, L},
                                {"タイプ", "SOURCE2", 140, L}, {"引数", "SOURCE3", 140, L},
                                {"戻り値", "SOURCE4", 140, L}, {"作成者", "SOURCE7", 100, L},
                                {"コメント", "SOURCE5", 200, L}});
        if (T == QLatin1String("TRIGGER") || T == QLatin1String("RULE"))
            return makeColumns({{"オブジェクト名", "SOURCE0", 200, L}, {"スキーマ", "SOURCE1", 100, L},
                                {"タイプ", "SOURCE2", 140, L}, {"テーブル名", "SOURCE3", 200, L},
                                {"作成者", "SOURCE7", 100, L}, {"コメント", "SOURCE5", 200, L}});
        if (T == QLatin1String("CONSTRAINT"))
            return makeColumns({{"オブジェクト名", "SOURCE0", 200, L}, {"スキーマ", "SOURCE1", 100, L},
                                {"タイプ", "SOURCE2", 140, L}, {"制約種別", "SOURCE2", 140, L},
                                {"テーブル名", "SOURCE3", 200, L}, {"作成者", "SOURCE7", 100, L},
                                {"コメント", "SOURCE5", 200, L}});
        return makeColumns({{"オブジェクト名", "SOURCE0", 200, L}, {"スキーマ", "SOURCE1", 100, L},
                            {"タイプ", "SOURCE2", 140, L}, {"作成者", "SOURCE7", 100, L},
                            {"コメント", "SOURCE5", 200, L}});
    }
    // With TreeData the all-types list shows the OID as its fourth column. Without it the
    // converter leaves the OID out of the sub-items, so the two layouts must differ by exactly
    // that column.
    if (TreeData)
        return makeColumns({{"オブジェクト名", "SOURCE0", 200, L}, {"スキーマ", "SOURCE1", 100, L},
                            {"タイプ", "SOURCE2", 140, L}, {"OID", "SOURCE6", 100, L},
                            {"テーブル名", "SOURCE3", 140, L}, {"引数", "SOURCE3", 140, L},
                            {"戻り値", "SOURCE4", 140, L}, {"作成者", "SOURCE7", 100, L},
                            {"コメント", "SOURCE5", 200, L}});
    return makeColumns({{"オブジェクト名", "SOURCE0", 200, L}, {"スキーマ", "SOURCE1", 100, L},
                        {"タイプ", "SOURCE2", 140, L}, {"テーブル名", "SOURCE3", 140, L},
                        {"引数", "SOURCE3", 140, L}, {"戻り値", "SOURCE4", 140, L},
                        {"作成者", "SOURCE7", 100, L}, {"コメント", "SOURCE5", 200, L}});
}

QString ObjectListViewType(const QString &T, bool TreeData)
{
    // The result matches the prefix of the value names in the layout: the type's own name for a
    // detail list, SOURCE for the plain lists and for all types.
    return findType(T) && TreeData ? T : QStringLiteral("SOURCE");
}

// The catalog pg_sequence exists from server 10 on, which is 100000 in number form. From that
// version the sequence relation itself no longer has the columns min_value, max_value and the
// like, so SequenceRowSQL fits the servers before it.
bool SequenceValuesInCatalog(int DBVer) { return DBVer >= 100000; }

// C is a condition from SchemaCondition. It is appended after arg() has run, so a percent sign in
// a LIKE pattern is not mistaken for a placeholder. The result has the schema and name first, then
// the six values in the order of the list's columns.
QString SequenceValuesSQL(const QString &C)
{
    // Straight from pg_sequence, by OID: a schema the user may not use never fails the
    // statement (a name built from it would), so every other sequence keeps its values. The
    // definition values are the catalog's, readable by anyone; the last value only where the
    // user may read the sequence, as pg_sequences shows it. An unread sequence has no last
    // value yet; the relation itself answers with its start value then, and so does this list.
    return QStringLiteral(
               "SELECT N.nspname, C.relname, "
               "CASE WHEN has_sequence_privilege(C.oid, 'SELECT,USAGE') "
               "THEN COALESCE(pg_sequence_last_value(C.oid)::text, S.seqstart::text) ELSE %1 END, "
               "S.seqmin, S.seqmax, S.seqincrement, "
               "CASE WHEN S.seqcycle THEN 'YES' ELSE 'NO' END, S.seqcache "
               "FROM pg_sequence S JOIN pg_class C ON C.oid = S.seqrelid "
               "JOIN pg_namespace N ON N.oid = C.relnamespace "
               "WHERE N.nspname ")
               .arg(QuoteLiteral(SequenceValueDeniedText()))
           + C;
}

QString SequenceValueDeniedText() { return QStringLiteral("（参照権限なし）"); }

QString UnmeasuredSizeText() { return QStringLiteral("未計測"); }

QString SequenceRowSQL(const QString &Schema, const QString &Name)
{
    // Reads one sequence from its own relation and returns the same six values, in the same order,
    // as SequenceValuesSQL does after its schema and name. Both parts of the name are quoted, so
    // mixed case and special characters survive.
    return QStringLiteral("SELECT last_value, min_value, max_value, increment_by, CASE WHEN is_cycled THEN 'YES' ELSE 'NO' END CYCLED, cache_value FROM ")
           + QuoteIdentifier(Schema, true) + u'.' + QuoteIdentifier(Name, true);
}

QString TriggerTiming(const QString &Definition)
{
    const QStringList words = triggerClauseWords(Definition);
    if (words.isEmpty())
        return QString();
    // The timing is the first word after the trigger's name. INSTEAD OF arrives as two words, so
    // the first one alone decides.
    const QString first = upper(words.first());
    if (first == QLatin1String("BEFORE") || first == QLatin1String("AFTER"))
        return first;
    if (first == QLatin1String("INSTEAD"))
        return QStringLiteral("INSTEAD");
    return QString();
}

// For "CREATE TRIGGER t BEFORE UPDATE OF a, delete OR INSERT ON x" the result is "INSERT, UPDATE":
// the column called delete is passed over, and the OR after it opens the next event.
QString TriggerEvents(const QString &Definition)
{
    const QStringList words = triggerClauseWords(Definition);
    bool seen[4] = {false, false, false, false};
    // The events are written in this order whatever their order in the definition, so triggers
    // with the same events show the same text and sort together.
    static const char *const events[4] = {"INSERT", "UPDATE", "DELETE", "TRUNCATE"};
    bool inColumns = false; // after "UPDATE OF": column names until the next "OR"
    QString previous;
    for (const QString &w : words) {
        const QString u = upper(w);
        // The word before this one is saved first, because previous is overwritten at once; that
        // way it is right on the paths that continue early as well.
        const QString before = previous;
        previous = u;
        // OR ends a column list. A column that is itself called or has quotes around it in the
        // definition and does not match here.
        if (u == QLatin1String("OR")) {
            inColumns = false;
            continue;
        }
        if (inColumns)
            continue;
        // The check for UPDATE matters: the OF of INSTEAD OF must not open a column list, or the
        // first event after it would be lost.
        if (u == QLatin1String("OF") && before == QLatin1String("UPDATE")) {
            inColumns = true;
            continue;
        }
        for (int i = 0; i < 4; ++i)
            if (u == QLatin1String(events[i]))
                seen[i] = true;
    }
    QStringList out;
    for (int i = 0; i < 4; ++i)
        if (seen[i])
            out << QString::fromLatin1(events[i]);
    return out.join(QStringLiteral(", "));
}

QString SizeInKBText(const QString &Bytes)
{
    // The list's size is the catalog's page count, which VACUUM, ANALYZE and CREATE INDEX
    // set; a relation none of them has measured yet has no size to show (NULL), not 0.
    if (Bytes.trimmed().isEmpty())
        return UnmeasuredSizeText().rightJustified(12, u' ');
    bool ok = false;
    qint64 bytes = Bytes.trimmed().toLongLong(&ok);
    // A text that is no whole number, or is too large for 64 bits, counts as 0.
    if (!ok)
        bytes = 0;
    const double kb = double(bytes) / 1024.0;
    // Rounds to the nearest KB, with halves away from zero: 8192 bytes give 8, 512 bytes give 1
    // and 511 give 0.
    const qint64 rounded = qint64(std::llround(kb));
    // The sign is taken off before the grouping and put back after it; with the sign counted as a
    // digit, -123 would become "-,123".
    QString digits = QString::number(rounded < 0 ? -rounded : rounded);
    // Works from the right, so the places still to come are not shifted by the commas already
    // inserted. 1234567890 bytes are 1205633 KB: a comma goes in at 4, then at 1, which gives
    // "1,205,633".
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    if (rounded < 0)
        digits.prepend(u'-');
    // Padding to 12 characters lines the figures up when they are compared or shown as text. A
    // longer number is not cut.
    return digits.rightJustified(12, u' ');
}

namespace {

// What the conversion does with column k of a row (the order of the checks is that of the
// list's contract: the first that applies wins).
enum class TColumnStep : unsigned char {
    Text,          // the text as it stands
    Size,          // size in KB
    ArgTypes,      // the argument types' names
    Signature,     // the identity arguments
    TriggerTiming, // BEFORE / AFTER / INSTEAD
    TriggerEvents, // INSERT, UPDATE, ...
    Sequence,      // the six sequence values
    Skip,          // no sub-item
    EmptyThenText, // an empty sub-item, then the text
};

// Chooses by the list's filter (Ctx.T), the row's own kind (R) and the result column k, counted
// from 1. The filter and the kind differ in the all-types list, where the arguments of a function
// stand in column 7 and not in 5 or 6.
TColumnStep columnStep(const TObjListFillContext &Ctx, const QString &R, int k)
{
    const bool all = Ctx.T == QLatin1String("%");
    const bool isFunction = R == QLatin1String("FUNCTION");
    // 1. size in KB
    if ((Ctx.T == QLatin1String("TABLE") || Ctx.T == QLatin1String("INDEX")) && Ctx.TreeData && k == 7)
        return TColumnStep::Size;
    // 2. argument types
    if (isFunction
        && ((k == 5 && !Ctx.TreeData && Ctx.T == QLatin1String("FUNCTION"))
            || (k == 6 && Ctx.TreeData && Ctx.T == QLatin1String("FUNCTION")) || (k == 7 && all)))
        return TColumnStep::ArgTypes;
    // 3. argument signature: the identity arguments (no output or table columns)
    if (isFunction && k == 15 && (all || Ctx.T == QLatin1String("FUNCTION")))
        return TColumnStep::Signature;
    // 4. trigger timing and events
    if (!all && R == QLatin1String("TRIGGER") && Ctx.TreeData && (k == 8 || k == 9))
        return k == 8 ? TColumnStep::TriggerTiming : TColumnStep::TriggerEvents;
    // 5. sequence values
    if (!all && R == QLatin1String("SEQUENCE") && Ctx.TreeData && k >= 6 && k <= 11)
        return k == 6 ? TColumnStep::Sequence : TColumnStep::Skip;
    // 6. all-types compaction
    if (all && !Ctx.TreeData) {
        // This layout has no OID column, so column 5 is dropped and the table name moves up to
        // sub-item 2.
        if (k == 5)
            return TColumnStep::Skip;
        // Dropping column 5 moved everything after it up by one; the empty sub-item makes up for
        // that. Column 11 of a function or type would land at sub-item 7 and is put back to 8, and
        // column 14 of a trigger, constraint or rule goes from 10 to 11. These are the places the
        // same values have in the lists of a single type, so a reader of sub-items needs one set
        // of positions.
        if ((k == 11 && (isFunction || R == QLatin1String("TYPE")))
            || (k == 14
                && (R == QLatin1String("TRIGGER") || R == QLatin1String("CONSTRAINT")
                    || R == QLatin1String("RULE"))))
            return TColumnStep::EmptyThenText;
    }
    // 7. the text as it stands
    return TColumnStep::Text;
}

} // namespace

// The decisions that are the same for all rows of one kind, worked out once so that Convert does
// not compare type names for every column of every row.
struct TObjListRowConverter::TPlan {
    QString R;
    int ColumnCount = 0;
    int ImageIndex = -1;
    // Used to reserve space; the sub-items themselves come from the steps.
    int SubItemCount = 0;
    int OidColumn = 0; // the column of the row's OID
    std::vector<TColumnStep> Steps; // for columns 3..ColumnCount
};

TObjListRowConverter::TObjListRowConverter(const TObjListFillContext &Ctx) : FCtx(Ctx) {}

// Defined here and not in the header because FPlan owns a TPlan, which is a complete type only
// from this file's definition on.
TObjListRowConverter::~TObjListRowConverter() = default;

// Keeps one plan, that of the last kind seen. A run of rows of one kind reuses it, and a change of
// kind rewrites the same object, so the returned reference must not be held across a call for
// another row.
const TObjListRowConverter::TPlan &TObjListRowConverter::PlanOf(const QString &R, int ColumnCount)
{
    if (FPlan && FPlan->ColumnCount == ColumnCount && FPlan->R == R)
        return *FPlan;
    if (!FPlan)
        FPlan = std::make_unique<TPlan>();
    TPlan &p = *FPlan;
    p.R = R;
    p.ColumnCount = ColumnCount;
    p.ImageIndex = ObjectTypeOfName(R);
    p.Steps.clear();
    p.SubItemCount = 0;
    // The detail and all-types lists hold the OID in their fifth column; a plain list of one
    // kind ends with it, and it makes no sub-item there.
    const bool plain = !FCtx.TreeData && FCtx.T != QLatin1String("%");
    // A plain TABLE list has 7 columns: the OID is column 7, and columns 3 to 6 give four
    // sub-items. With the caption these fill the five columns of its layout.
    p.OidColumn = plain ? ColumnCount : 5;
    for (int k = 3; k <= ColumnCount; ++k) {
        // The last column of a plain list is ruled out before columnStep is asked, which knows
        // nothing of the column count and would return it as text.
        const TColumnStep step = plain && k == ColumnCount ? TColumnStep::Skip : columnStep(FCtx, R, k);
        p.Steps.push_back(step);
        // These counts have to agree with what Convert appends for each step: six for the sequence
        // values, two for the padded text, none for a skipped column.
        p.SubItemCount += step == TColumnStep::Skip ? 0 : step == TColumnStep::Sequence ? 6
                                                  : step == TColumnStep::EmptyThenText ? 2
                                                                                       : 1;
    }
    return p;
}

const QString &TObjListRowConverter::SizeText(const QString &Bytes)
{
    // Sizes repeat down a list (every empty table is 0): the text of the last one is shared.
    if (!FHaveSize || Bytes != FSizeBytes) {
        FSizeBytes = Bytes;
        FSizeText = SizeInKBText(Bytes);
        // Tells "no size yet" from a size that is NULL: an empty text in the very first row equals
        // the initial FSizeBytes, and without the flag it would get an empty text instead of the
        // one for unmeasured relations.
        FHaveSize = true;
    }
    return FSizeText;
}

// Column reads a result column by its number, counted from 1, and must answer for the current row
// until the call returns. Columns are read more than once, and not strictly in order: the OID is
// fetched before the sub-items.
TObjListRow TObjListRowConverter::Convert(int ColumnCount, const std::function<QString(int)> &Column)
{
    TObjListRow row;
    // The kind comes from the row, not from the filter, because the rows of an all-types list
    // differ in kind.
    const QString R = Column(1);
    const TPlan &plan = PlanOf(R, ColumnCount);
    row.Caption = Column(2);
    row.ImageIndex = plan.ImageIndex;
    // A text that is not a number gives OID 0.
    row.Oid = Column(plan.OidColumn).trimmed().toUInt();
    QString argTypes; // the argument type oids of a function row, kept for its signature
    row.SubItems.reserve(plan.SubItemCount);
    // The order matters for functions: the argument types (column 5, 6 or 7) have to be read
    // before column 15, whose step uses them.
    for (int k = 3; k <= ColumnCount; ++k) {
        switch (plan.Steps[std::size_t(k - 3)]) {
        case TColumnStep::Text:
            row.SubItems << Column(k);
            break;
        case TColumnStep::Size:
            row.SubItems << SizeText(Column(k));
            break;
        case TColumnStep::ArgTypes: {
            argTypes = Column(k);
            QStringList names;
            // Splitting an empty text still gives one empty entry, so without this check a
            // function without arguments would be shown with one argument of type OID 0.
            if (!argTypes.isEmpty()) {
                for (const QString &line : argTypes.split(QStringLiteral("\r\n"))) {
                    const quint32 oid = line.trimmed().toUInt();
                    // Without a type map, or for an OID that is not in it, the name and schema are
                    // empty and the OID is all that TypeReferenceText has to go by.
                    const TTypeName t = FCtx.Types ? FCtx.Types->value(oid) : TTypeName();
                    // As a statement names it: a type of the login schema named like a
                    // pg_catalog type is never written as the other one.
                    names << TypeReferenceText(oid, t.Schema, t.Name, FCtx.UseLowerName);
                }
            }
            row.SubItems << names.join(u',');
            break;
        }
        case TColumnStep::Signature: {
            FncArgArray args;
            try {
                // Column 15 holds the argument modes, one per line like the type OIDs kept in
                // argTypes. The argument names are not part of the query, so an empty text is
                // passed for them.
                args = ParseFunctionArgs(argTypes, Column(k), QString());
            } catch (const std::exception &) {
                // Arguments that cannot be parsed leave this one row with an empty argument list;
                // the exception does not reach the caller and end the conversion of the other
                // rows.
                args.clear();
            }
            // The parsed arguments are matched to their types by OID, and their schema and name
            // are filled in here because the formatting below works from them.
            for (TFuncArgument &a : args) {
                const TTypeName t = FCtx.Types ? FCtx.Types->value(a.intOid) : TTypeName();
                a.strSchema = t.Schema;
                a.strTypeNaOri = t.Name;
            }
            row.SubItems << FormatFunctionArgs(args, 5, FCtx.UseLowerName);
            break;
        }
        case TColumnStep::TriggerTiming:
            row.SubItems << TriggerTiming(Column(k));
            break;
        case TColumnStep::TriggerEvents:
            row.SubItems << TriggerEvents(Column(k));
            break;
        case TColumnStep::Sequence: {
            // The values are asked for by schema (column 3) and name (column 2), in that order.
            // Without a source for them the list is empty.
            QStringList values = FCtx.SequenceValues ? FCtx.SequenceValues(Column(3), Column(2)) : QStringList();
            // Exactly six are needed whatever the source returned: missing values become empty
            // texts, so the owner stays at sub-item 9 and the comment at 10.
            values.resize(6);
            row.SubItems << values;
            break;
        }
        case TColumnStep::Skip:
            break;
        case TColumnStep::EmptyThenText:
            row.SubItems << QString() << Column(k);
            break;
        }
    }
    return row;
}

TObjListRow ConvertObjectListRow(const TObjListFillContext &Ctx, int ColumnCount,
                                 const std::function<QString(int)> &Column)
{
    // The converter lives for this one row, so neither its plan nor its last size text is reused.
    // For many rows, keep one TObjListRowConverter and call Convert on it.
    return TObjListRowConverter(Ctx).Convert(ColumnCount, Column);
}

// What a script output needs and does not write (see script_needs.h).
#include "browser/script_needs.h"

#include "browser/scriptout.h"
#include "core/kdsqlplace.h"

#include <QHash>

namespace {

// The objects an object's parts depend on, as the objects named (see ScriptNeedsSQL): the
// statement's rows (p, classid, objid, member) FROM %1 (rows s of p, classid, objid: the parts)
// WHERE %2 (a further condition, or TRUE). typ: a type as the type that makes it (an array's
// element, a multirange's range). top: a part of another object as that object (a row type,
// index, constraint, default, rule or policy as its relation or type, a composite type's
// relation as its type). An extension's member as the extension (member). What the output
// writes, schemas and objects of the system drop out, and so do the kinds the list holds
// (tables, views, sequences, indexes, the list's types, routines), unless they belong to an
// extension: the user may select those. The two LATERAL subqueries are kept whole (OFFSET 0):
// flattened, each of their many references was a copy of the CASE and its subqueries, which
// the server planned and ran once per copy (three quarters of the statement's planning).
// Whether the output writes an object is asked of part by NOT IN, which the server answers
// from one hash of part's rows whatever it guesses their number to be.
QString NeededOfSQL(const QString &From, const QString &Where)
{
    return QStringLiteral(
        "SELECT s.p, COALESCE(x.refclassid, t.classid) AS classid, COALESCE(x.refobjid, t.objid) AS objid,"
        " x.refobjid IS NOT NULL AS member"
        " FROM %1 JOIN pg_depend d ON d.classid = s.classid AND d.objid = s.objid"
        " CROSS JOIN LATERAL (SELECT CASE WHEN d.refclassid = 'pg_type'::regclass THEN COALESCE("
        " (SELECT a.typelem FROM pg_type a WHERE a.oid = d.refobjid AND a.typelem <> 0"
        " AND a.typsubscript = 'pg_catalog.array_subscript_handler'::regproc),"
        " (SELECT g.rngtypid FROM pg_range g WHERE g.rngmultitypid = d.refobjid), d.refobjid) ELSE d.refobjid END AS objid OFFSET 0) ty"
        " CROSS JOIN LATERAL (SELECT COALESCE(CASE d.refclassid"
        " WHEN 'pg_type'::regclass THEN (SELECT 'pg_class'::regclass::oid::text || '/' || c.oid FROM pg_type y"
        " JOIN pg_class c ON c.oid = y.typrelid AND c.relkind <> 'c' WHERE y.oid = ty.objid)"
        " WHEN 'pg_class'::regclass THEN (SELECT CASE WHEN c.relkind IN ('i', 'I') THEN 'pg_class'::regclass::oid::text || '/'"
        " || (SELECT i.indrelid FROM pg_index i WHERE i.indexrelid = c.oid)"
        " WHEN c.relkind = 'c' THEN 'pg_type'::regclass::oid::text || '/' || c.reltype END FROM pg_class c WHERE c.oid = ty.objid)"
        " WHEN 'pg_constraint'::regclass THEN (SELECT CASE WHEN k.conrelid <> 0 THEN 'pg_class'::regclass::oid::text || '/' || k.conrelid"
        " ELSE 'pg_type'::regclass::oid::text || '/' || k.contypid END FROM pg_constraint k WHERE k.oid = ty.objid)"
        " WHEN 'pg_rewrite'::regclass THEN (SELECT 'pg_class'::regclass::oid::text || '/' || w.ev_class FROM pg_rewrite w"
        " WHERE w.oid = ty.objid)"
        " WHEN 'pg_attrdef'::regclass THEN (SELECT 'pg_class'::regclass::oid::text || '/' || a.adrelid FROM pg_attrdef a"
        " WHERE a.oid = ty.objid)"
        " WHEN 'pg_policy'::regclass THEN (SELECT 'pg_class'::regclass::oid::text || '/' || y.polrelid FROM pg_policy y"
        " WHERE y.oid = ty.objid) END, d.refclassid::text || '/' || ty.objid::text) AS o OFFSET 0) u"
        " CROSS JOIN LATERAL (SELECT split_part(u.o, '/', 1)::oid AS classid, split_part(u.o, '/', 2)::oid AS objid) t"
        " LEFT JOIN pg_depend x ON x.classid = t.classid AND x.objid = t.objid AND x.objsubid = 0"
        " AND x.deptype = 'e' AND x.refclassid = 'pg_extension'::regclass"
        " WHERE %2 AND d.deptype IN ('n', 'a') AND d.refobjid >= 16384 AND d.refclassid <> 'pg_namespace'::regclass"
        " AND (d.refclassid, d.refobjid) NOT IN (SELECT w.classid, w.objid FROM part w)"
        " AND t.classid <> 'pg_namespace'::regclass"
        " AND (t.classid, t.objid) NOT IN (SELECT w.classid, w.objid FROM part w)"
        " AND (x.refobjid IS NOT NULL OR NOT COALESCE("
        " (t.classid = 'pg_class'::regclass AND EXISTS (SELECT 1 FROM pg_class c WHERE c.oid = t.objid"
        " AND c.relkind IN ('r', 'p', 'f', 'v', 'S', 'i', 'I')))"
        " OR (t.classid = 'pg_type'::regclass AND EXISTS (SELECT 1 FROM pg_type y WHERE y.oid = t.objid"
        " AND (y.typtype IN ('c', 'e', 'r', 'p') OR (y.typtype = 'b'"
        " AND y.typcategory NOT IN ('A', 'B', 'C', 'D', 'E', 'G', 'I', 'N', 'P', 'R', 'S', 'T', 'V', 'X')))))"
        " OR t.classid IN ('pg_proc'::regclass, 'pg_trigger'::regclass), false))")
        .arg(From, Where);
}

// The parts of a named object n whose dependencies count (rows p, classid, objid): the object,
// a relation's query rule, defaults and constraints, a domain's constraints.
const char *const kNeededParts =
    "(SELECT n.p, n.classid, n.objid"
    " UNION ALL SELECT n.p, 'pg_rewrite'::regclass, r.oid FROM pg_rewrite r"
    " WHERE n.classid = 'pg_class'::regclass AND r.ev_class = n.objid"
    " UNION ALL SELECT n.p, 'pg_attrdef'::regclass, a.oid FROM pg_attrdef a"
    " WHERE n.classid = 'pg_class'::regclass AND a.adrelid = n.objid"
    " UNION ALL SELECT n.p, 'pg_constraint'::regclass, k.oid FROM pg_constraint k"
    " WHERE (n.classid = 'pg_class'::regclass AND k.conrelid = n.objid) OR (n.classid = 'pg_type'::regclass AND k.contypid = n.objid)"
    ") s";

} // namespace

QString ScriptNeedsSQL()
{
    // skip: listed indexes of a materialised view, not written. part: what each written
    // object's script writes (looked up through a hashed IN or NOT IN, never a join the
    // planner cannot size). need: what those depend on and the output does not write
    // (NeededOfSQL), and then what that depends on in its turn, to the end of the chain (a
    // domain over a domain, a materialised view over another), never into an extension.
    // late: the objects of need that stand on what the output writes (a materialised view
    // reading a written table), or on such an object: they can be made only after the script.
    // The server's word for a domain's kind is "type": it is told apart here.
    return QStringLiteral("WITH RECURSIVE ") + ScriptObjectsSQL() + QStringLiteral(
        ", skip AS MATERIALIZED ("
        " SELECT o.p, o.holder AS rel FROM obj o JOIN pg_class h ON h.oid = o.holder"
        " WHERE o.classid = 'pg_class'::regclass AND h.relkind = 'm'"
        " ), part AS MATERIALIZED ("
        " SELECT o.p, o.classid, o.objid FROM obj o WHERE NOT EXISTS (SELECT 1 FROM skip k WHERE k.p = o.p)"
        " UNION ALL SELECT o.p, 'pg_class'::regclass, y.typrelid FROM obj o JOIN pg_type y ON y.oid = o.objid"
        " WHERE o.classid = 'pg_type'::regclass AND y.typrelid <> 0"
        " UNION ALL SELECT o.p, 'pg_attrdef'::regclass, d.oid FROM obj o JOIN pg_attrdef d ON d.adrelid = o.objid"
        " WHERE o.classid = 'pg_class'::regclass"
        " UNION ALL SELECT o.p, 'pg_constraint'::regclass, k.oid FROM obj o JOIN pg_constraint k ON k.conrelid = o.objid"
        " WHERE o.classid = 'pg_class'::regclass"
        " UNION ALL SELECT o.p, 'pg_class'::regclass, i.indexrelid FROM obj o JOIN pg_index i ON i.indrelid = o.objid"
        " WHERE o.classid = 'pg_class'::regclass AND (:INDEXES = 't' OR EXISTS (SELECT 1 FROM pg_constraint k"
        " WHERE k.conindid = i.indexrelid AND k.conrelid = i.indrelid))"
        " UNION ALL SELECT o.p, 'pg_policy'::regclass, y.oid FROM obj o JOIN pg_policy y ON y.polrelid = o.objid"
        " WHERE o.classid = 'pg_class'::regclass"
        " UNION ALL SELECT o.p, 'pg_rewrite'::regclass, r.oid FROM obj o JOIN pg_rewrite r ON r.ev_class = o.objid"
        " AND r.rulename = '_RETURN' WHERE o.classid = 'pg_class'::regclass"
        " ), need AS (")
        + NeededOfSQL(QStringLiteral("part s"), QStringLiteral("TRUE"))
        + QStringLiteral(" UNION ")
        + NeededOfSQL(QStringLiteral("need n CROSS JOIN LATERAL ") + QLatin1String(kNeededParts), QStringLiteral("NOT n.member"))
        + QStringLiteral(
        " ), needdep AS MATERIALIZED ("
        " SELECT DISTINCT n.classid AS nc, n.objid AS no, d.refclassid, d.refobjid"
        " FROM need n CROSS JOIN LATERAL ") + QLatin1String(kNeededParts) + QStringLiteral(
        " JOIN pg_depend d ON d.classid = s.classid AND d.objid = s.objid AND d.deptype IN ('n', 'a')"
        " WHERE NOT n.member AND NOT (d.refclassid = n.classid AND d.refobjid = n.objid)"
        " ), late AS ("
        " SELECT nd.nc AS classid, nd.no AS objid FROM needdep nd"
        " WHERE COALESCE((nd.refclassid, nd.refobjid) IN (SELECT w.classid, w.objid FROM part w), false)"
        " UNION SELECT nd.nc, nd.no FROM needdep nd JOIN late l ON l.classid = nd.refclassid AND l.objid = nd.refobjid"
        " )"
        " SELECT DISTINCT n.p, CASE WHEN y.typtype = 'd' THEN 'domain' ELSE i.type END, i.identity, false,"
        " EXISTS (SELECT 1 FROM late l WHERE l.classid = n.classid AND l.objid = n.objid)"
        " FROM need n CROSS JOIN LATERAL pg_identify_object(n.classid, n.objid, 0) i"
        " LEFT JOIN pg_type y ON n.classid = 'pg_type'::regclass AND y.oid = n.objid"
        " UNION ALL SELECT k.p, i.type, i.identity, true, false FROM skip k"
        " CROSS JOIN LATERAL pg_identify_object('pg_class'::regclass, k.rel, 0) i"
        " ORDER BY 1, 2, 3");
}

QString ScriptNeedText(const QString &Kind, const QString &Identity)
{
    static const QHash<QString, QString> words = {
        {QStringLiteral("domain"), QStringLiteral("ドメイン")},
        {QStringLiteral("materialized view"), QStringLiteral("マテリアライズドビュー")},
        {QStringLiteral("extension"), QStringLiteral("拡張")},
        {QStringLiteral("collation"), QStringLiteral("照合順序")},
        {QStringLiteral("type"), QStringLiteral("型")},
        {QStringLiteral("table"), QStringLiteral("テーブル")},
        {QStringLiteral("view"), QStringLiteral("ビュー")},
        {QStringLiteral("sequence"), QStringLiteral("シーケンス")},
        {QStringLiteral("index"), QStringLiteral("インデックス")},
        {QStringLiteral("function"), QStringLiteral("関数")},
        {QStringLiteral("operator"), QStringLiteral("演算子")},
        {QStringLiteral("operator class"), QStringLiteral("演算子クラス")},
        {QStringLiteral("operator family"), QStringLiteral("演算子族")},
        {QStringLiteral("conversion"), QStringLiteral("変換")},
        {QStringLiteral("cast"), QStringLiteral("キャスト")},
        {QStringLiteral("language"), QStringLiteral("言語")},
        {QStringLiteral("access method"), QStringLiteral("アクセスメソッド")},
        {QStringLiteral("statistics object"), QStringLiteral("拡張統計")},
        {QStringLiteral("text search configuration"), QStringLiteral("テキスト検索設定")},
        {QStringLiteral("text search dictionary"), QStringLiteral("テキスト検索辞書")},
        {QStringLiteral("text search parser"), QStringLiteral("テキスト検索パーサ")},
        {QStringLiteral("text search template"), QStringLiteral("テキスト検索テンプレート")},
        {QStringLiteral("foreign-data wrapper"), QStringLiteral("外部データラッパー")},
        {QStringLiteral("server"), QStringLiteral("外部サーバー")},
    };
    return words.value(Kind, Kind) + u' ' + Identity;
}

TScriptNeedList ScriptNeedList(const QList<TScriptNeed> &Needs, const std::function<QString(int)> &Names)
{
    TScriptNeedList l;
    for (const TScriptNeed &n : Needs) {
        const QString text = ScriptNeedText(n.Kind, n.Identity);
        if (n.Skipped) {
            const QString line = Names(n.Position) + QStringLiteral(" (") + text + u')';
            if (!l.Skipped.contains(line))
                l.Skipped << line;
        } else if (n.After) {
            if (!l.After.contains(text))
                l.After << text;
        } else if (!l.Needed.contains(text)) {
            l.Needed << text;
        }
    }
    l.Needed.sort();
    l.After.sort();
    l.Skipped.sort();
    return l;
}

QString ScriptNeedMessage(const TScriptNeedList &List)
{
    QString text;
    if (!List.Needed.isEmpty())
        text += QStringLiteral("\r\n出力したオブジェクトが必要とする、出力されないオブジェクト"
                               "(スクリプトを実行する前に作成して下さい): %1 個\r\n")
                    .arg(List.Needed.size())
                + List.Needed.join(QStringLiteral("\r\n"));
    if (!List.After.isEmpty())
        text += QStringLiteral("\r\n出力したオブジェクトが必要とする、出力されないオブジェクト"
                               "(出力したオブジェクトを読むため、スクリプトの実行後に作成して下さい。"
                               "これを必要とするオブジェクトは、その後で作成して下さい): %1 個\r\n")
                    .arg(List.After.size())
                + List.After.join(QStringLiteral("\r\n"));
    if (!List.Skipped.isEmpty())
        text += QStringLiteral("\r\nマテリアライズドビューは出力されないため、そのインデックスも出力されませんでした: %1 個\r\n")
                    .arg(List.Skipped.size())
                + List.Skipped.join(QStringLiteral("\r\n"));
    return text;
}

QStringList ScriptNeedComment(const TScriptNeedList &List)
{
    QStringList l;
    if (!List.Needed.isEmpty()) {
        l << QStringLiteral("-- このスクリプトが必要とする、出力されなかったオブジェクト(実行する前に作成して下さい):");
        for (const QString &n : List.Needed)
            l << QStringLiteral("--   ") + SqlCommentText(n);
    }
    if (!List.After.isEmpty()) {
        l << QStringLiteral("-- このスクリプトが必要とする、出力されなかったオブジェクト(出力したオブジェクトを読むため、"
                            "スクリプトの実行後に作成して下さい。これを必要とするオブジェクトは、その後で作成して下さい):");
        for (const QString &n : List.After)
            l << QStringLiteral("--   ") + SqlCommentText(n);
    }
    if (!List.Skipped.isEmpty()) {
        l << QStringLiteral("-- マテリアライズドビューは出力されないため、そのインデックスも出力されませんでした:");
        for (const QString &n : List.Skipped)
            l << QStringLiteral("--   ") + SqlCommentText(n);
    }
    return l;
}

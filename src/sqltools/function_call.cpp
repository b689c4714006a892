/*
 * Turns a routine's catalog entry into a tree of call nodes, then into the SQL that calls it and
 * the text that shows a run's outcome. ReadFunctionSignature fills the tree: arguments with modes
 * and defaults first, then Describe adds type names, casts and the attributes of composite
 * arguments. FunctionCallSQL expects typed values in the nodes' Value fields and renders them
 * through Literal and Cast. FunctionOutputLines walks the same tree after a run, pairing output
 * arguments with result columns by position, so the order of Args has to stay that of the catalog.
 */
#include "sqltools/function_call.h"

#include "core/kdforms.h"
#include "core/kdsub_text.h"
#include "platform/db/dbquery.h"

#include <QHash>

namespace {

// Joins the array elements inside the signature query and splits them again in Lines, so both
// sides have to use this same constant.
const QString kCrLf = QStringLiteral("\r\n");

// The signature: the Part of the catalog the window has always read, and the kind of routine
// and the number of defaults besides.
QString SignatureSQL(int dbVer)
{
    // An SQL string literal holding a real line break between its quotes; it replaces every %1
    // below.
    const QString sep = QStringLiteral("'") + kCrLf + QStringLiteral("'");
    // Types, modes and names each come back as one text cell, one element per line. Servers before
    // 11 have no prokind column and no procedures, so the constant 'f' stands in and IsProcedure
    // stays false there.
    return QStringLiteral(" SELECT  Prc.proname"
                          ",        Prc.pronargs"
                          ",        Prc.pronargdefaults"
                          ",        Prc.prorettype"
                          ",        CASE"
                          "          WHEN Prc.proallargtypes IS NULL THEN array_to_string(Prc.proargtypes, %1)"
                          "          ELSE array_to_string(Prc.proallargtypes, %1)"
                          "        END AS ArgType"
                          ",        array_to_string(Prc.proargmodes, %1) AS proargmodes"
                          ",        array_to_string(Prc.proargnames, %1, '') AS proargnames"
                          ",        %2 AS prokind"
                          " FROM    pg_proc         AS Prc"
                          " LEFT JOIN pg_namespace  AS Nms"
                          "   ON  Prc.pronamespace  = Nms.oid"
                          " WHERE   Nms.nspname   = :OWNER"
                          " AND     Prc.proname   = :FNCNM"
                          " AND     Prc.oid       = :OIDNO"
                          " ORDER"
                          " BY      Prc.proname")
        .arg(sep, dbVer >= 110000 ? QStringLiteral("Prc.prokind") : QStringLiteral("'f'"));
}

// A type by its oid: its name (the element's for an array), whether it is an array (by its
// category, so name and point, which have an element type, are no arrays), the class of a
// stand-alone composite type, and its own schema and pg_type name for the call's cast (a
// pseudo-type takes none).
const QString kTypeSQL = QStringLiteral(
    "SELECT  (CASE WHEN T.typcategory = 'A' THEN E.typname ELSE T.typname END)::text AS TypNm,"
    "        CASE WHEN T.typcategory = 'A' THEN 1 ELSE 0 END AS ArrayFlg,"
    "        CASE WHEN T.typcategory <> 'A' AND T.typtype = 'c' AND C.relkind = 'c' THEN T.typrelid ELSE 0 END AS RelId,"
    "        N.nspname::text, T.typname::text, T.typtype::text"
    " FROM   pg_type T"
    " JOIN   pg_namespace N ON N.oid = T.typnamespace"
    " LEFT JOIN pg_type  E ON E.oid = T.typelem"
    " LEFT JOIN pg_class C ON C.oid = T.typrelid"
    " WHERE  T.oid = :OID");

// The attributes of a composite type's class, in their order.
const QString kAttributesSQL = QStringLiteral(
    "SELECT  A.attname, A.atttypid,"
    "        (CASE WHEN T.typcategory = 'A' THEN E.typname ELSE T.typname END)::text AS TypNm,"
    "        CASE WHEN T.typcategory = 'A' THEN 1 ELSE 0 END AS ArrayFlg"
    " FROM   pg_attribute A"
    " JOIN   pg_type T ON T.oid = A.atttypid"
    " LEFT JOIN pg_type E ON E.oid = T.typelem"
    " WHERE  A.attrelid = :RELID AND A.attnum > 0 AND NOT A.attisdropped"
    " ORDER  BY A.attnum");

QStringList Lines(const QString &text)
{
    // Splitting an empty text would give a list with one empty string, and a routine without
    // arguments would then get one argument of type oid 0.
    if (text.isEmpty())
        return {};
    QStringList l = text.split(kCrLf);
    return l;
}

// What is known of one type oid. RelId is nonzero just for a stand-alone composite type; the row
// type of a table leaves it 0, so such an argument is typed as a single value.
struct TTypeInfo {
    QString Name;
    bool IsArray = false;
    quint32 RelId = 0;
    QString CastType;
};

// An oid without a row gives the default TTypeInfo: no name, no cast, not composite.
TTypeInfo ReadType(TkdConnForm *conn, quint32 oid)
{
    TTypeInfo t;
    db::Query *q = conn->OpenSQL(kTypeSQL, {QString::number(oid)});
    if (q && !q->eof()) {
        t.Name = q->valueString(0, 0);
        t.IsArray = q->valueString(0, 1) == QLatin1String("1");
        t.RelId = q->valueString(0, 2).toUInt();
        // Qualified by its schema and pg_type name, also for the types SQL spells with key
        // words: "character" or "bit" as a cast would cut the value to one character.
        if (q->valueString(0, 5) != QLatin1String("p"))
            t.CastType = QuoteIdentifier(q->valueString(0, 3)) + u'.' + QuoteIdentifier(q->valueString(0, 4));
    }
    if (q)
        q->close();
    return t;
}

// Fills in a node's type details, and the child nodes of a composite argument. The types hash
// spares repeated lookups: three arguments of one type cost one type query. Attributes are queried
// again for each composite argument, since they are not kept in the hash.
void Describe(TkdConnForm *conn, TFuncCallNode &node, QHash<quint32, TTypeInfo> &types)
{
    if (!types.contains(node.TypeOid))
        types.insert(node.TypeOid, ReadType(conn, node.TypeOid));
    const TTypeInfo t = types.value(node.TypeOid);
    node.TypeName = t.Name;
    node.IsArray = t.IsArray;
    node.CastType = t.CastType;
    // The result node gets no children even when its type is composite, because its output is
    // shown as one line.
    if (t.RelId == 0 || node.IsResult)
        return;
    // Set before the attributes are read; if that query yields nothing, the node has no children
    // and Literal writes it as NULL.
    node.IsComposite = true;
    db::Query *q = conn->OpenSQL(kAttributesSQL, {QString::number(t.RelId)});
    if (!q)
        return;
    const int n = q->recordCount();
    for (int r = 0; r < n; ++r) {
        // A child keeps IsComposite false and CastType empty, so the tree ends one level below the
        // argument: an attribute that is itself composite is typed as one value.
        TFuncCallNode child;
        child.Name = q->valueString(r, 0);
        child.TypeOid = q->valueString(r, 1).toUInt();
        child.TypeName = q->valueString(r, 2);
        child.IsArray = q->valueString(r, 3) == QLatin1String("1");
        child.Mode = node.Mode;
        node.Children << child;
    }
    q->close();
}

bool IsBlank(const QString &v)
{
    return TrimBlanks(v).isEmpty();
}

// The value as the call passes it: cast to the argument's type (a typed value in
// parentheses, so that an expression is cast whole).
QString Cast(const QString &value, const TFuncCallNode &n, bool wrap)
{
    // No cast type means a pseudo-type or an attribute of a composite; the value then goes into
    // the statement as it stands, without parentheses.
    if (n.CastType.isEmpty())
        return value;
    // The :: operator binds tighter than arithmetic, so 1+2 has to become (1+2)::pg_catalog.int8;
    // without the parentheses the cast would apply to the 2 alone.
    return (wrap ? u'(' + value + u')' : value) + QStringLiteral("::") + n.CastType;
}

// Writes a node's value as SQL. For a composite with attribute values 1 and blank the result is
// ROW(1, NULL) followed by the cast to the row type; with both blank it is a plain NULL with that
// cast.
QString Literal(const TFuncCallNode &n)
{
    if (n.IsComposite) {
        bool allEmpty = true;
        QStringList parts;
        for (const TFuncCallNode &c : n.Children) {
            allEmpty = allEmpty && IsBlank(c.Value);
            parts << Literal(c); // attributes take no cast of their own: the row's type casts them
        }
        return Cast(allEmpty ? QStringLiteral("NULL") : QStringLiteral("ROW(") + parts.join(QStringLiteral(", ")) + u')', n,
                    false);
    }
    if (IsBlank(n.Value))
        return Cast(QStringLiteral("NULL"), n, false);
    // The user types the elements without braces: 1,2 becomes '{1,2}' plus the cast. The QString
    // copy is needed because replace() changes the string in place and the node is const.
    if (n.IsArray)
        return Cast(QStringLiteral("'{") + QString(n.Value).replace(u'\'', QStringLiteral("''")) + QStringLiteral("}'"), n, false);
    return Cast(n.Value, n, true);
}

bool IsEmptyValue(const TFuncCallNode &n)
{
    if (!n.IsComposite)
        return IsBlank(n.Value);
    for (const TFuncCallNode &c : n.Children)
        if (!IsBlank(c.Value))
            return false;
    return true;
}

// Builds the label of an output line from the argument down to the attribute, such as p.x for
// attribute x of argument p. An unnamed argument appears as (i), and an unnamed node below another
// is attached without the dot.
QString ParamPath(const QList<const TFuncCallNode *> &chain)
{
    QString path;
    for (const TFuncCallNode *n : chain) {
        const QString part = n->Name.isEmpty() ? QStringLiteral("(i)") : n->Name;
        path += path.isEmpty() ? part : u'.' + part;
    }
    path.replace(QStringLiteral(".(i)"), QStringLiteral("(i)"));
    return path;
}

} // namespace

QString TFuncCallNode::ModeText() const
{
    switch (Mode) {
    case 'i': return QStringLiteral("IN");
    case 'o': return QStringLiteral("OUT");
    case 'b': return QStringLiteral("IN/OUT");
    case 'v': return QStringLiteral("VARIADIC");
    case 't': return QStringLiteral("TABLE");
    default: return QString();
    }
}

int TFuncCallNode::ImageIndex() const
{
    // Tested before the mode, because the result node carries mode 'o' as well and would otherwise
    // get the OUT image.
    if (IsResult)
        return 79;
    if (Mode == 'o')
        return 81;
    if (Mode == 'b')
        return 82;
    return 80;
}

TFuncSignature ReadFunctionSignature(TkdConnForm *Conn, const QString &Schema, const QString &Name, quint32 Oid)
{
    TFuncSignature sig;
    sig.Schema = Schema;
    sig.Name = Name;
    sig.Oid = Oid;
    sig.Result.Name = QStringLiteral("RESULT");
    sig.Result.IsResult = true;
    sig.Result.Mode = 'o';
    db::Query *q = Conn->OpenSQL(SignatureSQL(Conn->DBVer()), {Schema, Name, QString::number(Oid)});
    // Without a row the caller still gets the RESULT node, with Found false and no arguments.
    if (!q || q->eof()) {
        if (q)
            q->close();
        return sig;
    }
    sig.Found = true;
    const int defaults = q->valueString(0, 2).toInt();
    sig.Result.TypeOid = q->valueString(0, 3).toUInt();
    // The three lists are matched by position. The catalog leaves the modes empty when all
    // arguments are IN, and the names empty when no argument has one.
    const QStringList types = Lines(q->valueString(0, 4));
    const QStringList modes = Lines(q->valueString(0, 5));
    const QStringList names = Lines(q->valueString(0, 6));
    sig.IsProcedure = q->valueString(0, 7) == QLatin1String("p");
    q->close();

    for (int p = 0; p < types.size(); ++p) {
        TFuncCallNode a;
        a.TypeOid = types.at(p).toUInt();
        // With no names at all the arguments are called $1, $2 and so on; if just some lack a
        // name, those keep an empty one, which ParamPath shows as (i).
        a.Name = names.isEmpty() ? u'$' + QString::number(p + 1) : names.value(p);
        const QByteArray mode = modes.value(p).toLatin1();
        a.Mode = modes.isEmpty() ? 'i' : (mode.isEmpty() ? char(0) : mode.at(0));
        if (a.Mode != 'i' && a.Mode != 'o' && a.Mode != 'b' && a.Mode != 'v' && a.Mode != 't')
            a.Mode = 0;
        sig.Args << a;
    }
    // The defaults belong to the last input arguments.
    int left = defaults;
    // Walks from the end and skips outputs: with modes i, o, i, i and two defaults, the last two
    // arguments are marked and the first stays required.
    for (int p = int(sig.Args.size()) - 1; p >= 0 && left > 0; --p) {
        TFuncCallNode &a = sig.Args[p];
        const bool input = a.Mode == 'i' || a.Mode == 'b' || a.Mode == 'v' || (sig.IsProcedure && a.Mode == 'o');
        if (input) {
            a.HasDefault = true;
            --left;
        }
    }
    // Shared by the result and the arguments, so a type used by several of them is looked up once.
    QHash<quint32, TTypeInfo> known;
    Describe(Conn, sig.Result, known);
    for (TFuncCallNode &a : sig.Args)
        Describe(Conn, a, known);
    return sig;
}

QString FunctionArgTypeList(TkdConnForm *Conn, quint32 Oid)
{
    // The ordinality column keeps the declared order, which the join alone would not guarantee.
    // Array types appear under their pg_type name, such as _int4.
    db::Query *q = Conn->OpenSQL(
        QStringLiteral("SELECT  T.typname FROM pg_proc P,"
                       " unnest(coalesce(P.proallargtypes, P.proargtypes::oid[])) WITH ORDINALITY AS A(typ, n)"
                       " JOIN pg_type T ON T.oid = A.typ"
                       " WHERE P.oid = :OID ORDER BY A.n"),
        {QString::number(Oid)});
    QStringList names;
    if (q) {
        const int n = q->recordCount();
        for (int r = 0; r < n; ++r)
            names << q->valueString(r, 0);
        q->close();
    }
    return names.join(u',');
}

QString FunctionCallSQL(const TFuncSignature &Sig, int DBVer)
{
    const QString callName = QuoteIdentifier(Sig.Schema) + u'.' + QuoteIdentifier(Sig.Name);

    // The arguments that are passed, in order.
    QList<const TFuncCallNode *> passed;
    // Collects pointers into Sig.Args, which stay valid because Sig is const here. An argument of
    // unknown mode is passed like an input.
    for (const TFuncCallNode &a : Sig.Args) {
        if (a.Mode == 't')
            continue;
        if (a.Mode == 'o' && !(Sig.IsProcedure && DBVer >= 140000))
            continue;
        passed << &a;
    }
    // Trailing empty arguments that have a default are left to their default.
    while (!passed.isEmpty() && passed.last()->HasDefault && passed.last()->Mode != 'o' && IsEmptyValue(*passed.last()))
        passed.removeLast();
    // Only the trailing run of empty defaults has been cut. For f(a, b default, c default) with 1,
    // blank, 3 typed, b is still passed as NULL, since leaving it out would move 3 into its place.
    QStringList values;
    for (const TFuncCallNode *a : passed) {
        if (a->Mode == 'o') {
            values << Cast(QStringLiteral("NULL"), *a, false);
            continue;
        }
        const QString v = Literal(*a);
        values << (a->Mode == 'v' ? QStringLiteral("VARIADIC ") + v : v);
    }
    const QString call = callName + u'(' + values.join(QStringLiteral(", ")) + u')';
    if (Sig.IsProcedure)
        return QStringLiteral("CALL ") + call;
    return QStringLiteral("SELECT * ") + kCrLf + QStringLiteral("  FROM ") + call;
}

void TFuncResultLine::Add(const QString &Value)
{
    // Count goes on rising past the limit, so the equality below holds for exactly one call and
    // the ellipsis is added once, however many values follow.
    if (Count < kMaxResultValues) {
        if (!Text.isEmpty())
            Text += u'\t';
        Text += Value;
    } else if (Count == kMaxResultValues) {
        Text += QStringLiteral(" …");
    }
    ++Count;
}

QStringList FunctionOutputLines(const TFuncSignature &Sig, const QString &ResultText,
                                const std::optional<QStringList> &Columns)
{
    QStringList out{QStringLiteral("【 実行後パラメータ値 】")};
    out << Sig.Result.Name + QStringLiteral(" : ") + ResultText;
    // The arguments the call gives back, in the order of the result's columns.
    QList<const TFuncCallNode *> outputs;
    for (const TFuncCallNode &a : Sig.Args)
        if (a.Mode == 'o' || a.Mode == 'b' || a.Mode == 't')
            outputs << &a;
    for (const TFuncCallNode &a : Sig.Args) {
        // Found by address, which works because both loops go over the elements of Sig.Args by
        // reference; -1 marks an argument that is not an output.
        const qsizetype k = outputs.indexOf(&a);
        // A call that returned no row gave back nothing for them.
        if (Columns && k >= 0 && (outputs.size() == 1 || Columns->size() == outputs.size() || Columns->isEmpty())) {
            // The empty case comes first, so that at(k) is never reached without columns. A single
            // output takes the whole result text whatever the column count, as a composite one
            // spreads over several columns.
            const QString value = Columns->isEmpty() ? QString() : outputs.size() == 1 ? ResultText : Columns->at(k);
            out << ParamPath({&a}) + QStringLiteral(" : ") + value;
            continue;
        }
        if (!a.IsComposite) {
            out << ParamPath({&a}) + QStringLiteral(" : ") + a.Value;
            continue;
        }
        for (const TFuncCallNode &c : a.Children)
            out << ParamPath({&a, &c}) + QStringLiteral(" : ") + c.Value;
    }
    return out;
}

#include "browser/objpaste.h"

#include "core/kdsqltoken.h"
#include "core/kdsub_text.h"

#include <algorithm>

using kdsqltoken::TToken;
using kdsqltoken::TTokenKind;

namespace {

struct TScriptTokens {
    QString Text;
    std::vector<TToken> Tokens;

    QStringView View(size_t i) const { return QStringView(Text).mid(Tokens[i].FStart, Tokens[i].FLength); }
    bool IsIdent(size_t i) const
    {
        return i < Tokens.size()
               && (Tokens[i].FKind == TTokenKind::Word || Tokens[i].FKind == TTokenKind::QuotedName);
    }
    // The name an identifier token stands for: a bare word folded to lower case as the server
    // folds it (ASCII letters only), a quoted name without its quotes.
    QString Ident(size_t i) const
    {
        const QStringView v = View(i);
        if (Tokens[i].FKind == TTokenKind::QuotedName) {
            if (!v.startsWith(u'"'))
                return v.toString(); // U&"..." is compared as written
            QString s = v.mid(1, v.size() >= 2 && v.endsWith(u'"') ? v.size() - 2 : v.size() - 1).toString();
            s.replace(QStringLiteral("\"\""), QStringLiteral("\""));
            return s;
        }
        QString s = v.toString();
        for (QChar &c : s)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + 32);
        return s;
    }
    bool IsWord(size_t i, const char *upper) const
    {
        return i < Tokens.size() && Tokens[i].FKind == TTokenKind::Word
               && View(i).compare(QLatin1String(upper), Qt::CaseInsensitive) == 0;
    }
    bool IsPunct(size_t i, QChar c) const
    {
        return i < Tokens.size() && (Tokens[i].FKind == TTokenKind::Punct || Tokens[i].FKind == TTokenKind::Operator)
               && View(i).size() == 1 && View(i).at(0) == c;
    }
    // Whether token i and i + 1 touch (no blank between: "a.b", not "a . b" in a comment).
    bool Touch(size_t i) const { return i + 1 < Tokens.size() && Tokens[i].End() == Tokens[i + 1].FStart; }
    bool QualifiedBefore(size_t i) const { return i >= 1 && IsPunct(i - 1, u'.'); }
    bool QualifiedAfter(size_t i) const { return IsPunct(i + 1, u'.') && Touch(i); }
};

TScriptTokens TokensOf(const QStringList &Lines)
{
    TScriptTokens t;
    t.Text = Lines.join(u'\n');
    t.Tokens = kdsqltoken::Tokenize(t.Text);
    return t;
}

// Replacements by token index, applied from the end so positions stay valid, in the lines the
// text was joined from: a line break inside a line (in a literal, a quoted name or a body) is
// part of the script's token and keeps its bytes, while the lines are run joined by CR LF. A
// replaced token that runs over the end of a line takes the lines it covers into one.
QStringList Apply(const TScriptTokens &t, const QStringList &Lines, QList<QPair<size_t, QString>> edits)
{
    std::sort(edits.begin(), edits.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList out = Lines;
    std::vector<qsizetype> starts; // where each line starts in t.Text
    qsizetype at = 0;
    for (const QString &l : Lines) {
        starts.push_back(at);
        at += l.size() + 1;
    }
    size_t last = size_t(-1);
    for (const auto &[i, s] : edits) {
        if (i == last)
            continue; // one replacement per token
        last = i;
        const qsizetype from = t.Tokens[i].FStart, to = t.Tokens[i].End();
        const qsizetype li = qsizetype(std::upper_bound(starts.begin(), starts.end(), from) - starts.begin()) - 1;
        qsizetype lj = li;
        while (lj + 1 < qsizetype(starts.size()) && starts[size_t(lj + 1)] < to)
            ++lj;
        for (qsizetype k = lj; k > li; --k)
            out[li] += u'\n' + out.takeAt(li + 1);
        out[li].replace(from - starts[size_t(li)], to - from, s);
    }
    return out;
}

// The keyword that stands before an unqualified name of the type in its statements.
const char *NameKeyword(int Type)
{
    switch (Type) {
    case 57:
        return "TRIGGER";
    case 127:
        return "RULE";
    case 4: case 126:
        return "SCHEMA";
    default:
        return nullptr;
    }
}

bool MovesSchemaInHeader(int Type)
{
    return Type == 52 || Type == 55 || Type == 57 || Type == 127;
}

} // namespace

QString PasteTargetSchema(int Level, int Image, const QString &NodeText, const QString &ParentText,
                          int TreeSort, const QString &UserName)
{
    if (Level < 0)
        return UserName;
    if (Image == 4 || Image == 126)
        return NodeText;
    if (Image == 1 || TreeSort != 0)
        return UserName;
    return ParentText;
}

QStringList ScriptIndexNames(const QStringList &Lines)
{
    const TScriptTokens t = TokensOf(Lines);
    QStringList names;
    auto add = [&names](const QString &n) {
        if (!names.contains(n))
            names << n;
    };
    for (size_t i = 0; i + 1 < t.Tokens.size(); ++i) {
        if (t.IsWord(i, "INDEX") && (t.IsWord(i - 1, "CREATE") || (t.IsWord(i - 1, "UNIQUE") && t.IsWord(i - 2, "CREATE")))) {
            size_t n = i + 1;
            if (t.IsWord(n, "CONCURRENTLY"))
                ++n;
            if (t.IsIdent(n) && !t.IsWord(n, "ON"))
                add(t.Ident(n));
        } else if (i >= 1 && t.IsWord(i, "CONSTRAINT") && t.IsIdent(i + 1)
                   && ((t.IsWord(i + 2, "PRIMARY") && t.IsWord(i + 3, "KEY")) || t.IsWord(i + 2, "UNIQUE"))) {
            add(t.Ident(i + 1));
        }
    }
    return names;
}

QStringList RenamePastedScript(const QStringList &Lines, const TPasteRename &R)
{
    const TScriptTokens t = TokensOf(Lines);
    const size_t n = t.Tokens.size();
    QList<QPair<size_t, QString>> edits;
    const QString qSchema = QuoteIdentifier(R.NewSchema);
    const QString qName = QuoteIdentifier(R.NewName);

    // The first statement (the object's CREATE) ends at its first ";". The SET statements a
    // script writes before it (a routine's "SET check_function_bodies = false") come first.
    size_t headStart = 0;
    while (t.IsWord(headStart, "SET")) {
        size_t end = headStart;
        while (end < n && !t.IsPunct(end, u';'))
            ++end;
        if (end >= n)
            break;
        headStart = end + 1;
    }
    size_t headEnd = n;
    for (size_t i = headStart; i < n; ++i)
        if (t.IsPunct(i, u';')) {
            headEnd = i;
            break;
        }

    // Qualified names of the object, in every statement.
    bool headNamed = false;
    const char *keyword = NameKeyword(R.Type);
    // (Triggers, rules and schemas have no qualified name of their own: a trigger's table of
    // the same name stays the table.)
    if (!R.Schema.isEmpty() && !keyword)
        for (size_t i = 0; i + 2 < n; ++i)
            if (t.IsIdent(i) && t.Ident(i) == R.Schema && !t.QualifiedBefore(i) && t.QualifiedAfter(i)
                && t.IsIdent(i + 2) && t.Ident(i + 2) == R.Name && t.Touch(i + 1) && !t.QualifiedAfter(i + 2)) {
                edits.emplace_back(i, qSchema);
                edits.emplace_back(i + 2, qName);
                if (i >= headStart && i < headEnd)
                    headNamed = true;
            }

    // Unqualified names after the type's keyword, in every statement.
    if (keyword)
        for (size_t i = 1; i < n; ++i)
            if (t.IsIdent(i) && t.Ident(i) == R.Name && t.IsWord(i - 1, keyword) && !t.QualifiedAfter(i)) {
                edits.emplace_back(i, qName);
                if (i >= headStart && i < headEnd)
                    headNamed = true;
            }
    // Else the first whole occurrence of the name in the first statement (not for tables and
    // views, whose scripts come from their builder under the new names already).
    if (!headNamed && R.Type != 45 && R.Type != 47)
        for (size_t i = headStart; i < headEnd; ++i)
            if (t.IsIdent(i) && t.Ident(i) == R.Name && !t.QualifiedBefore(i) && !t.QualifiedAfter(i)) {
                edits.emplace_back(i, qName);
                break;
            }

    // Other names of the copied schema (argument and return types, a trigger's or rule's
    // table), outside literals and bodies; in the first statement only up to the routine's
    // body or the rule's action.
    if (MovesSchemaInHeader(R.Type) && !R.Schema.isEmpty()) {
        bool inBody = false;
        for (size_t i = 0; i < n; ++i) {
            if (i == headEnd)
                inBody = false;
            if (i >= headStart && i < headEnd && (t.Tokens[i].FKind == TTokenKind::Dollar || t.Tokens[i].FKind == TTokenKind::DollarTag
                                || t.IsWord(i, "ATOMIC") || (R.Type == 127 && t.IsWord(i, "DO"))))
                inBody = true;
            if (!inBody && t.IsIdent(i) && t.Ident(i) == R.Schema && !t.QualifiedBefore(i) && t.QualifiedAfter(i))
                edits.emplace_back(i, qSchema);
        }
    }

    // Index names of a table's script.
    for (const auto &[from, to] : R.IndexNames) {
        if (from == to)
            continue;
        for (size_t i = 1; i < n; ++i)
            if (t.IsIdent(i) && t.Ident(i) == from && !t.QualifiedAfter(i)
                && (t.IsWord(i - 1, "INDEX") || t.IsWord(i - 1, "CONSTRAINT")
                    || (t.IsWord(i - 1, "ON") && t.IsWord(i - 2, "CLUSTER"))))
                edits.emplace_back(i, QuoteIdentifier(to));
    }
    if (edits.isEmpty())
        return Lines;
    return Apply(t, Lines, edits);
}

QStringList PasteDataLines(const QString &Schema, const QString &Name, const QString &NewSchema,
                           const QString &NewName, const QStringList &Columns, bool Overriding, bool Partitioned)
{
    QStringList columns;
    for (const QString &c : Columns)
        columns << QuoteIdentifier(c);
    const QString list = columns.join(QStringLiteral(", "));
    return {QStringLiteral("INSERT INTO ") + QuoteIdentifier(NewSchema) + u'.' + QuoteIdentifier(NewName)
                + (columns.isEmpty() ? QString() : QStringLiteral(" (") + list + u')')
                + (Overriding ? QStringLiteral(" OVERRIDING SYSTEM VALUE") : QString()) + QStringLiteral(" SELECT ") + list
                + (Partitioned ? QStringLiteral(" FROM ") : QStringLiteral(" FROM ONLY ")) + QuoteIdentifier(Schema) + u'.'
                + QuoteIdentifier(Name),
            QStringLiteral(";")};
}

QStringList PasteIdentityLines(const QString &NewSchema, const QString &NewName,
                               const QList<QPair<QString, QString>> &Sequences)
{
    QStringList l;
    const QString copy = QuoteLiteral(QuoteIdentifier(NewSchema) + u'.' + QuoteIdentifier(NewName));
    for (const auto &[column, sequence] : Sequences)
        l << QStringLiteral("SELECT pg_catalog.setval(pg_catalog.pg_get_serial_sequence(") + copy + QStringLiteral(", ")
                 + QuoteLiteral(column) + QStringLiteral("), s.last_value, s.is_called) FROM ") + sequence + QStringLiteral(" s")
          << QStringLiteral(";");
    return l;
}

QString PasteColumnsSQL()
{
    return QStringLiteral("SELECT a.attname, COALESCE(a.attidentity = 'a', false), c.relkind = 'p', "
                          "(SELECT format('%I.%I', sn.nspname, s.relname) FROM pg_depend d JOIN pg_class s ON s.oid = d.objid "
                          "JOIN pg_namespace sn ON sn.oid = s.relnamespace WHERE a.attidentity <> '' "
                          "AND d.classid = 'pg_class'::regclass AND d.refclassid = 'pg_class'::regclass AND d.refobjid = c.oid "
                          "AND d.refobjsubid = a.attnum AND d.deptype = 'i' AND s.relkind = 'S' LIMIT 1) FROM pg_class c "
                          "JOIN pg_namespace n ON n.oid = c.relnamespace LEFT JOIN pg_attribute a ON a.attrelid = c.oid "
                          "AND a.attnum > 0 AND NOT a.attisdropped AND a.attgenerated = '' "
                          "WHERE n.nspname = :SCHEMA AND c.relname = :NAME ORDER BY a.attnum");
}

QString PasteDatabaseSQL()
{
    return QStringLiteral("SELECT concat_ws('|', current_database(), extract(epoch FROM pg_postmaster_start_time())::text, "
                          "current_setting('port'))");
}

namespace {

// The clause words that end a FROM list.
bool ClosesFromList(const TScriptTokens &t, size_t i)
{
    static const char *const words[] = {"WHERE", "GROUP", "HAVING", "WINDOW", "ORDER", "LIMIT", "OFFSET", "FETCH",
                                        "FOR", "UNION", "INTERSECT", "EXCEPT", "RETURNING"};
    for (const char *w : words)
        if (t.IsWord(i, w))
            return true;
    return false;
}

// Those and the words that may follow a FROM item where an alias could stand: a word after a
// FROM item that is one of these is no alias.
bool EndsFromItem(const TScriptTokens &t, size_t i)
{
    static const char *const words[] = {"JOIN", "LEFT", "RIGHT", "FULL", "INNER", "CROSS", "NATURAL", "ON", "USING",
                                        "TABLESAMPLE", "WITH"};
    for (const char *w : words)
        if (t.IsWord(i, w))
            return true;
    return ClosesFromList(t, i);
}

bool IsComment(const TScriptTokens &t, size_t i)
{
    return t.Tokens[i].FKind == TTokenKind::LineComment || t.Tokens[i].FKind == TTokenKind::BlockComment;
}

} // namespace

QStringList RepointPastedRelations(const QStringList &Lines, const QList<TPastedRelation> &Pasted)
{
    if (Pasted.isEmpty())
        return Lines;
    const TScriptTokens t = TokensOf(Lines);
    const size_t n = t.Tokens.size();
    // The tokens without comments, by position in t.Tokens.
    std::vector<size_t> at;
    for (size_t i = 0; i < n; ++i)
        if (!IsComment(t, i))
            at.push_back(i);
    const size_t m = at.size();
    auto word = [&](size_t k, const char *w) { return k < m && t.IsWord(at[k], w); };
    auto punct = [&](size_t k, QChar c) { return k < m && t.IsPunct(at[k], c); };
    auto ident = [&](size_t k) { return k < m && t.IsIdent(at[k]); };
    QList<QPair<size_t, QString>> edits;
    // Whether a FROM list is open, per parenthesis depth.
    std::vector<bool> from{false};
    for (size_t k = 0; k < m; ++k) {
        if (punct(k, u'(')) {
            // A parenthesised join of a FROM list is a FROM list itself; a subquery starts its own.
            const bool join = from.back() && k > 0
                              && (word(k - 1, "FROM") || word(k - 1, "JOIN") || punct(k - 1, u',') || punct(k - 1, u'('))
                              && !word(k + 1, "SELECT") && !word(k + 1, "VALUES") && !word(k + 1, "WITH")
                              && !word(k + 1, "TABLE");
            from.push_back(join);
            continue;
        }
        if (punct(k, u')')) {
            if (from.size() > 1)
                from.pop_back();
            continue;
        }
        if (punct(k, u';')) {
            from.assign(1, false);
            continue;
        }
        if (word(k, "FROM")) {
            from.back() = true;
            continue;
        }
        if (from.back() && ClosesFromList(t, at[k])) {
            from.back() = false;
            continue;
        }
        // A FROM item "schema.name": after FROM, JOIN, ONLY, a comma or the "(" of a join of an open FROM list,
        // not followed by another part of a name or by "(" (a function).
        if (!from.back() || k == 0 || !ident(k) || !punct(k + 1, u'.') || !ident(k + 2))
            continue;
        if (!(word(k - 1, "FROM") || word(k - 1, "JOIN") || word(k - 1, "ONLY") || punct(k - 1, u',')
              || punct(k - 1, u'(')))
            continue;
        if (!t.Touch(at[k]) || !t.Touch(at[k + 1]) || punct(k + 3, u'.') || punct(k + 3, u'('))
            continue;
        const QString schema = t.Ident(at[k]), name = t.Ident(at[k + 2]);
        for (const TPastedRelation &r : Pasted) {
            if (r.Schema != schema || r.Name != name)
                continue;
            edits.append({at[k], QuoteIdentifier(r.NewSchema)});
            QString to = QuoteIdentifier(r.NewName);
            // The query names the relation's columns by its name: under another name the copy
            // keeps it as its alias, unless the query gives it one.
            const bool aliased = word(k + 3, "AS") || (ident(k + 3) && !EndsFromItem(t, at[k + 3]));
            if (r.NewName != r.Name && !aliased)
                to += u' ' + QuoteIdentifier(r.Name);
            edits.append({at[k + 2], to});
            break;
        }
    }
    if (edits.isEmpty())
        return Lines;
    return Apply(t, Lines, edits);
}

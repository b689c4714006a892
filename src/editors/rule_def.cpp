/*
 * Reads rewrite rules from the catalogs into TRuleDef and writes them back as CREATE and DROP
 * statements. Loading tries the batch lookup first and falls back to a query for the single rule;
 * both use the same statement text and the same row reader. For rules other than SELECT, the
 * server's printed definition is cut by token into condition and action, so words inside
 * parentheses do not mislead it. The script writer then puts these parts together again, followed
 * by the enable state and the comment where there is one.
 */
#include "editors/rule_def.h"

#include "core/kdforms.h"
#include "core/kdsqltoken.h"
#include "core/kdsub_sql.h"
#include "core/kdsub_text.h"
#include "editors/catalog_batch.h"
#include "editors/object_trailer.h"
#include "platform/db/dbquery.h"

namespace {

// One rule: the query text of a view's SELECT rule comes from the view itself, every other
// rule's definition from the server's printer.
const char *const kRuleSql =
    "SELECT re.oid, re.ev_type, re.is_instead, "
    "CASE WHEN re.ev_type = '1' THEN pg_get_viewdef(c.oid) ELSE pg_get_ruledef(re.oid) END AS definition, "
    "d.description, c.relkind, re.ev_enabled, ns.nspname, c.relname, re.rulename "
    "FROM pg_rewrite re JOIN pg_class c ON re.ev_class = c.oid "
    "JOIN pg_namespace ns ON c.relnamespace = ns.oid "
    "LEFT JOIN pg_description d ON d.objoid = re.oid AND d.classoid = 'pg_rewrite'::regclass AND d.objsubid = 0 "
    "WHERE %1";

// The rule's row: its definition cut into condition and action.
TRuleDef ReadRuleRow(db::Query *q)
{
    // Fields are read by position, so this function and the select list of kRuleSql must change
    // together. The names come from the row itself, which lets a batch be keyed without knowing
    // which item asked for it.
    TRuleDef d;
    d.Schema = q->field(7).asString();
    d.Table = q->field(8).asString();
    d.Name = q->field(9).asString();
    d.Oid = q->field(0).asString().toUInt();
    const QString ev = q->field(1).asString();
    d.Event = RuleEventOfCode(ev.isEmpty() ? QChar() : ev.at(0));
    d.Instead = q->field(2).asBoolean();
    const QString definition = q->field(3).asString();
    // The NULL test is kept apart from the text, since it decides whether RuleCreateLines writes a
    // COMMENT statement.
    d.HasComment = !q->field(4).isNull();
    d.Comment = q->field(4).asString();
    const QString kind = q->field(5).asString();
    d.RelKind = kind.isEmpty() ? QChar() : kind.at(0);
    const QString enabled = q->field(6).asString();
    // 'O' is the server's ordinary state for a rule, and stands in when the field is empty.
    d.Enabled = enabled.isEmpty() ? QLatin1Char('O') : enabled.at(0);
    if (d.Event == TRuleEvent::Select) {
        // A view's query: the whole text is the action; such a rule is always INSTEAD and
        // has no condition.
        d.Action = definition.trimmed();
        d.Instead = true;
    } else {
        const TRuleParts parts = SplitRuleDefinition(definition);
        d.Where = parts.Where;
        d.Action = parts.Action;
    }
    return d;
}

} // namespace

QString RuleEventWord(TRuleEvent Event)
{
    switch (Event) {
    case TRuleEvent::Select: return QStringLiteral("SELECT");
    case TRuleEvent::Update: return QStringLiteral("UPDATE");
    case TRuleEvent::Insert: return QStringLiteral("INSERT");
    case TRuleEvent::Delete: return QStringLiteral("DELETE");
    }
    // Reached only by a value outside the enumeration; INSERT is also what RuleEventOfCode falls
    // back to.
    return QStringLiteral("INSERT");
}

TRuleEvent RuleEventOfCode(QChar Code)
{
    // These are the digits of pg_rewrite.ev_type. INSERT is '3' there and is taken by the default
    // branch, together with an empty code.
    switch (Code.unicode()) {
    case u'1': return TRuleEvent::Select;
    case u'2': return TRuleEvent::Update;
    case u'4': return TRuleEvent::Delete;
    default: return TRuleEvent::Insert;
    }
}

bool IsViewRule(const TRuleDef &Def)
{
    // The server gives the rule behind a view the name _RETURN, so event and name together
    // identify it.
    return Def.Event == TRuleEvent::Select && Def.Name == QLatin1String("_RETURN");
}

// Takes off one outer pair at most: "((a) AND (b))" becomes "(a) AND (b)", and that text given
// again comes back unchanged. Anything not wholly enclosed is returned just trimmed.
QString StripEnclosingParentheses(const QString &Condition)
{
    using namespace kdsqltoken;
    const QString text = Condition.trimmed();
    const std::vector<TToken> tokens = Tokenize(text);
    if (tokens.size() < 2)
        return text;
    auto punct = [&](const TToken &t, QChar c) {
        return t.FKind == TTokenKind::Punct && t.FLength == 1 && text.at(t.FStart) == c;
    };
    if (!punct(tokens.front(), u'(') || !punct(tokens.back(), u')'))
        return text;
    // The first "(" must close with the last token, not before it ("(a) AND (b)").
    int depth = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (punct(tokens[i], u'('))
            ++depth;
        else if (punct(tokens[i], u')') && --depth == 0)
            return i + 1 == tokens.size() ? text.mid(tokens.front().End(), tokens.back().FStart - tokens.front().End()).trimmed()
                                           : text;
    }
    // Reached when the first parenthesis never closes, as in "(()"; the text is then left as it
    // is.
    return text;
}

// Walks the tokens through three states: up to TO, then the table, then the condition, until DO
// ends the walk. "... ON UPDATE TO s.t WHERE (old.id > 5) DO INSTEAD DELETE FROM s.u" gives the
// condition "old.id > 5" and the action "DELETE FROM s.u".
TRuleParts SplitRuleDefinition(const QString &Definition)
{
    using namespace kdsqltoken;
    TRuleParts parts;
    const std::vector<TToken> tokens = Tokenize(Definition);
    auto word = [&](const TToken &t, const char *w) {
        return t.FKind == TTokenKind::Word
               && QStringView(Definition).mid(t.FStart, t.FLength).compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    };
    int depth = 0;
    enum { BeforeTo, Table, Condition } state = BeforeTo;
    // Stays -1 while no WHERE was met, which leaves the condition empty for a rule without one.
    qsizetype whereEnd = -1;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const TToken &t = tokens[i];
        if (t.FKind == TTokenKind::Punct && t.FLength == 1) {
            const QChar c = Definition.at(t.FStart);
            if (c == u'(')
                ++depth;
            else if (c == u')')
                --depth;
            continue;
        }
        // Keywords count only outside parentheses, so the WHERE of a subquery within the condition
        // is not taken for the rule's own.
        if (depth != 0 || t.FKind != TTokenKind::Word)
            continue;
        if (state == BeforeTo) {
            if (word(t, "TO"))
                state = Table;
            continue;
        }
        if (state == Table && word(t, "WHERE")) {
            whereEnd = t.End();
            state = Condition;
            continue;
        }
        // DO is looked for both after the table and after the condition, since the WHERE part is
        // optional.
        if (!word(t, "DO"))
            continue;
        if (whereEnd >= 0)
            parts.Where = StripEnclosingParentheses(Definition.mid(whereEnd, t.FStart - whereEnd));
        qsizetype start = t.End();
        // INSTEAD or ALSO belongs to the rule's head and is skipped; whether the rule is INSTEAD
        // comes from the catalog column.
        if (i + 1 < tokens.size() && (word(tokens[i + 1], "INSTEAD") || word(tokens[i + 1], "ALSO")))
            start = tokens[i + 1].End();
        QString action = Definition.mid(start);
        // Blanks and line breaks around the action are the printer's layout, not the action's.
        qsizetype from = 0;
        while (from < action.size() && action.at(from).isSpace())
            ++from;
        qsizetype to = action.size();
        while (to > from && action.at(to - 1).isSpace())
            --to;
        parts.Action = action.mid(from, to - from);
        return parts;
    }
    // Without a DO at the outer level both parts stay empty, even if a WHERE was seen.
    return parts;
}

QHash<QString, TRuleDef> LoadRuleDefBlock(TkdConnForm *Conn, const QList<TScriptBatchItem> &Items)
{
    // The key is schema, table and rule name, because a rule's name is unique only within its
    // table. LoadRuleDef looks up by the same three in the same order.
    return ReadCatalogBatchRows<TRuleDef>(
        Conn, QString::fromLatin1(kRuleSql).arg(CatalogBatchCondition(QStringLiteral("re.oid"), QStringLiteral("pg_rewrite"))),
        Items, &ReadRuleRow, [](db::Query *, const TRuleDef &d) { return TScriptBatch::Key(d.Schema, d.Table, d.Name); });
}

bool LoadRuleDef(TkdConnForm *Conn, const QString &Schema, const QString &Table, const QString &Name, TRuleDef &Def)
{
    if (CatalogBatchLookup<TRuleDef>(Conn, 127, {Schema, Table, Name}, Def, &LoadRuleDefBlock))
        return true;
    const std::unique_ptr<db::Query> q = OpenCatalogRows(
        Conn, QString::fromLatin1(kRuleSql).arg(QStringLiteral("ns.nspname = :SCHEMA AND c.relname = :TABLE AND re.rulename = :RULE")),
        {Schema, Table, Name});
    // No row means no such rule: the result is false and Def is not assigned here.
    if (q->eof()) {
        q->close();
        return false;
    }
    Def = ReadRuleRow(q.get());
    q->close();
    return true;
}

QStringList RuleCreateLines(const TRuleDef &Def, const QString &Prefix)
{
    // Lines cut between tokens: a line break inside a literal stays the rule's own.
    auto lines = [](const QString &text) { return SqlTextLines(text); };
    QStringList out;
    out << QStringLiteral("CREATE OR REPLACE RULE ") + QuoteIdentifier(Def.Name) + QStringLiteral(" AS");
    // Prefix is set directly before the quoted table name, so it has to bring its own dot, or be
    // empty for an unqualified name.
    out << QStringLiteral("ON ") + RuleEventWord(Def.Event) + QStringLiteral(" TO ") + Prefix + QuoteIdentifier(Def.Table);
    if (!Def.Where.isEmpty()) {
        out << QStringLiteral("WHERE");
        out << lines(Def.Where);
    }
    // A plain DO means ALSO to the server, so that word needs no writing.
    out << (Def.Instead ? QStringLiteral("DO INSTEAD") : QStringLiteral("DO "));
    if (Def.Action.isEmpty())
        out << QStringLiteral("NOTHING");
    else
        out << lines(Def.Action);
    out << QStringLiteral(";");
    // CREATE RULE cannot state whether a rule is enabled, so a separate statement carries it; an
    // empty result means there is nothing to add.
    const QString state =
        EnableStateStatement(Prefix + QuoteIdentifier(Def.Table), Def.Enabled, QStringLiteral("RULE"), QuoteIdentifier(Def.Name));
    if (!state.isEmpty())
        out << state << QStringLiteral(";");
    // A rule's comment is addressed through its table, hence the ON part, and its text is quoted
    // as a literal.
    if (Def.HasComment) {
        out << QStringLiteral("COMMENT ON RULE ") + QuoteIdentifier(Def.Name) + QStringLiteral(" ON ") + Prefix
                   + QuoteIdentifier(Def.Table) + QStringLiteral(" IS ") + QuoteLiteral(Def.Comment);
        out << QStringLiteral(";");
    }
    return out;
}

QString RuleDropStatement(const QString &Schema, const QString &Table, const QString &Name, bool Cascade)
{
    // The schema is always written here, unlike in RuleCreateLines, where the prefix decides. Rule
    // r on s.t with Cascade gives "DROP RULE r ON s.t CASCADE", without a closing semicolon.
    return QStringLiteral("DROP RULE ") + QuoteIdentifier(Name) + QStringLiteral(" ON ") + QuoteIdentifier(Schema)
           + QLatin1Char('.') + QuoteIdentifier(Table) + (Cascade ? QStringLiteral(" CASCADE") : QString());
}

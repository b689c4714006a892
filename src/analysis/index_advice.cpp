/*
 * Turns the condition tokens of a statement into index proposals and holds the text work around
 * them: reading plans and index definitions, refusing unsuitable statements, comparing run times
 * and laying out a report. BuildConditionList splits the tokens into groups at OR,
 * ResolveAdviceTable fixes schema, name and alias of a table, and BuildProposals brings both
 * together, asking TAdviceLookup about the catalog. BuildProposals marks conditions as found in
 * the caller's own list, so a condition goes to the first table that claims it and the order of
 * the tables matters. Names are compared exactly, in the form the catalog stores.
 */
#include "analysis/index_advice.h"
#include "core/kdsub_text.h"
#include "platform/db/dbsqllex.h"

#include <QJsonArray>
#include <algorithm>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

QString ExtractDQuote(const QString &S)
{
    return UnquoteIdentifier(S);
}

// Takes off one trailing semicolon before folding, so `Qty;` becomes `qty`.
QString EraseStr(const QString &S)
{
    QString s = S;
    if (s.endsWith(u';'))
        s.chop(1);
    return IdentifierAsStored(s); // A-Z only, as the server folds a bare name
}

// Rewrites numbered parameters as named ones by replacing their first character and keeping the
// digits: `a = $1 AND b = $12` becomes `a = :p1 AND b = :p12`. Working on lexer tokens leaves a
// `$1` inside a literal as it is.
QString PositionalParamsAsVariables(const QString &Sql)
{
    QString out = Sql;
    const std::vector<db::SqlToken> tokens = db::lexSql(Sql);
    // Goes from the last token to the first: a replacement makes the text longer, and the
    // positions of the tokens before it must still hold.
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it)
        if (it->FKind == db::SqlTokenKind::Param)
            out.replace(it->FStart, it->FLength, QStringLiteral(":p") + Sql.mid(it->FStart + 1, it->FLength - 1));
    return out;
}

namespace {

// The index name at S[Pos]: a quoted name read to its closing quote, or the text up to the
// first of Ends (or the end of the line).
QString NameAt(const QString &S, qsizetype Pos, const QStringList &Ends)
{
    while (Pos < S.size() && S.at(Pos) == u' ')
        ++Pos;
    if (Pos < S.size() && S.at(Pos) == u'"') {
        qsizetype p = Pos;
        return ReadQuotedText(S, p);
    }
    // Of the end marks found after Pos the nearest one wins, whatever their order in Ends.
    qsizetype end = S.size();
    for (const QString &e : Ends) {
        const qsizetype i = S.indexOf(e, Pos);
        if (i >= 0 && i < end)
            end = i;
    }
    return S.mid(Pos, end - Pos).trimmed();
}

} // namespace

// Reads one line of a text plan. `Index Only Scan using ix_a on t` gives `ix_a`, and so does
// `Bitmap Index Scan on ix_a  (cost=...`. A line with neither phrase, or with no name after it,
// gives nullopt.
std::optional<QString> PlanIndexName(const QString &Line)
{
    static const QRegularExpression scan(QStringLiteral("Index (?:Only )?Scan (?:Backward )?using "));
    const QRegularExpressionMatch m = scan.match(Line);
    if (m.hasMatch()) {
        const QString name = NameAt(Line, m.capturedEnd(), {QStringLiteral(" on ")});
        if (!name.isEmpty())
            return name;
        return std::nullopt;
    }
    static const QString bitmap = QStringLiteral("Bitmap Index Scan on ");
    const qsizetype b = Line.indexOf(bitmap);
    if (b >= 0) {
        const QString name = NameAt(Line, b + bitmap.size(), {QStringLiteral(" (cost"), QStringLiteral("  ("), QStringLiteral(" (actual")});
        if (!name.isEmpty())
            return name;
    }
    return std::nullopt;
}

namespace {

// Walks the plan tree from parent to child and adds what it finds to Out. An index that several
// nodes of one schema use is listed once.
void CollectPlanIndexes(const QJsonObject &Node, const QString &HeapSchema, QList<TPlanIndex> &Out)
{
    // A node that scans a relation names its schema (VERBOSE); a bitmap index scan names none
    // and takes that of the bitmap heap scan above it.
    const QString schema = Node.contains(QStringLiteral("Schema")) ? Node.value(QStringLiteral("Schema")).toString() : HeapSchema;
    const QJsonValue index = Node.value(QStringLiteral("Index Name"));
    if (index.isString()) {
        const TPlanIndex found{schema, index.toString()};
        if (!Out.contains(found))
            Out << found;
    }
    for (const QJsonValue child : Node.value(QStringLiteral("Plans")).toArray())
        CollectPlanIndexes(child.toObject(), schema, Out);
}

} // namespace

// A JSON plan is an array with one object per statement, whose tree hangs under "Plan". Text that
// does not parse gives an empty array and so an empty list, not an error.
QList<TPlanIndex> PlanIndexes(const QString &JsonPlan)
{
    QList<TPlanIndex> out;
    const QJsonDocument doc = QJsonDocument::fromJson(JsonPlan.toUtf8());
    for (const QJsonValue statement : doc.array())
        CollectPlanIndexes(statement.toObject().value(QStringLiteral("Plan")).toObject(), QString(), out);
    return out;
}

bool PlanUsesIndex(const QList<TPlanIndex> &Used, const QString &Schema, const QString &Name)
{
    return std::any_of(Used.begin(), Used.end(), [&](const TPlanIndex &i) {
        if (i.Name != Name)
            return false;
        if (i.Schema == Schema)
            return true;
        // A plan names the session's own temporary schema `pg_temp`, while the catalog has it
        // under a numbered name. An index in `pg_temp_3` therefore matches a plan entry of the
        // same name under `pg_temp`.
        return i.Schema == QLatin1String("pg_temp") && Schema.startsWith(QLatin1String("pg_temp_"));
    });
}

bool AdvisableKind(TkdSQLType Kind)
{
    return Kind == TkdSQLType::sqltSelect || Kind == TkdSQLType::sqltUpdate || Kind == TkdSQLType::sqltDelete;
}

// Looks for whole words by searching for them with a blank on both sides. Line breaks, tabs and
// comment marks become blanks, and one is added at either end, so a word at the very start is
// found while `created_at` is not taken for CREATE.
bool HasRefusedWord(const QString &CleanText)
{
    QString s = QLatin1Char(' ') + CleanText.toUpper();
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    s.replace(u'\t', u' ');
    s.replace(QStringLiteral("/*"), QStringLiteral(" "));
    s.replace(QStringLiteral("*/"), QStringLiteral(" "));
    s.replace(QStringLiteral("*"), QStringLiteral(" * "));
    s += QLatin1Char(' ');
    if (s.contains(QStringLiteral(" CREATE ")) || s.contains(QStringLiteral(" DROP ")) || s.contains(QStringLiteral(" INSERT ")))
        return true;
    // INTO is refused only together with SELECT; the order of the two words is not looked at.
    return s.contains(QStringLiteral(" SELECT ")) && s.contains(QStringLiteral(" INTO "));
}

// The last part of the name is the table and the one before it the schema, so `db.s.t` gives
// schema `s` and table `t`, and the database part is dropped. A single part takes DefaultSchema.
// With no part or more than three the table name stays empty, and an alias that is not exactly one
// part is left empty too.
TAdviceTable ResolveAdviceTable(const QString &Name, const QString &Alias, const QString &DefaultSchema,
                                const TNameLength &Length)
{
    TAdviceTable t;
    t.Written = Name;
    const QStringList alias = QualifiedNameParts(Alias, Length);
    t.Alias = alias.size() == 1 ? alias.first() : QString();
    const QStringList parts = QualifiedNameParts(Name, Length);
    if (parts.size() >= 2 && parts.size() <= 3) {
        t.Schema = parts.at(parts.size() - 2);
        t.Table = parts.last();
        t.Qualified = true;
    } else {
        t.Schema = DefaultSchema;
        t.Table = parts.size() == 1 ? parts.first() : QString();
    }
    return t;
}

namespace {

// Joins the fragments of qualified names that the statement analysis cut where a quoted part
// begins or ends: `"O L"` `.qty`, `t.` `"Col"`, `"O L"` `.` `"Col"`.
QStringList JoinNameFragments(const QStringList &Tokens)
{
    auto isName = [](const QString &S) { return !S.isEmpty() && !QualifiedNameParts(S, TNameLength::AsStored()).isEmpty(); };
    QStringList out;
    for (const QString &token : Tokens) {
        if (!out.isEmpty()) {
            const QString &last = out.last();
            // `t.` followed by a name, or a name followed by `.` or `.name`.
            const bool openQualifier = last.endsWith(u'.') && isName(last.chopped(1)) && isName(token);
            const bool continuation = token.startsWith(u'.') && isName(last)
                                      && (token.size() == 1 || isName(token.mid(1)));
            if (openQualifier || continuation) {
                // The joined text stays the last entry, so the next token is tested against it:
                // `"O L"` first takes `.`, and the resulting `"O L".` then takes `"Col"`.
                out.last() += token;
                continue;
            }
        }
        out << token;
    }
    return out;
}

} // namespace

// Makes one condition from each joined token, including operators and literals; those drop out
// later, when BuildProposals finds no column for them. Group counts the OR words passed so far,
// and the OR itself already belongs to the new group: `a`, `OR`, `b` get the groups 0, 1, 1.
QList<TAdviceCondition> BuildConditionList(const QStringList &Tokens, const TNameLength &Length)
{
    QList<TAdviceCondition> list;
    int group = 0;
    for (const QString &token : JoinNameFragments(Tokens)) {
        TAdviceCondition c;
        QString name = token;
        if (name.endsWith(u';'))
            name.chop(1);
        const QStringList parts = QualifiedNameParts(name, Length);
        if (parts.size() >= 2) {
            // Only the part right before the column is kept, so `s.t.c` has the qualifier `t`.
            c.Qualifier = parts.at(parts.size() - 2);
            c.Column = parts.last();
        } else if (parts.size() == 1) {
            c.Column = parts.first();
        } else {
            c.Column = EraseStr(token); // no name: a literal, a number, an operator
        }
        if (token.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0)
            ++group;
        c.Group = group;
        list << c;
    }
    return list;
}

namespace {

// The end of the parenthesised text that starts after the "(" at Open - 1: the position of
// the ")" that closes it (literals and quoted names skipped), or -1 when none does.
qsizetype ClosingParenthesis(const QString &Text, qsizetype Open)
{
    // Starts at 1 for the parenthesis already passed. In `a, lower(b)) x` the inner pair takes it
    // to 2 and back to 1, and the last ")" brings it to 0. A quote that is never closed runs to
    // the end of the text and gives -1.
    int depth = 1;
    for (qsizetype i = Open; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c == u'\'' || c == u'"') {
            // To the closing quote; a doubled quote stays inside.
            for (++i; i < Text.size(); ++i)
                if (Text.at(i) == c) {
                    if (i + 1 < Text.size() && Text.at(i + 1) == c)
                        ++i;
                    else
                        break;
                }
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')' && --depth == 0) {
            return i;
        }
    }
    return -1;
}

// The first place of Needle in Text outside double-quoted names (a table named
// "x USING btree (" holds no marker); -1 when none.
qsizetype IndexOutsideNames(const QString &Text, QStringView Needle)
{
    bool quoted = false;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text.at(i) == u'"')
            quoted = !quoted; // a doubled quote turns it off and on again
        else if (!quoted && QStringView(Text).mid(i).startsWith(Needle))
            return i;
    }
    return -1;
}

} // namespace

// Cuts the column part out of an index definition. With `btree`, `CREATE INDEX i ON t USING btree
// (lower(a)) INCLUDE (b) WHERE c` gives `lower(a) INCLUDE (b)`; the WHERE part is left out.
// Without a parenthesis the whole definition comes back, and without a closing one the text from
// the opening one on.
QString ExpressionIndexText(const QString &IndexDef, const QString &AccessMethod)
{
    const QString marker = QStringLiteral("USING ") + AccessMethod + QStringLiteral(" (");
    qsizetype open = IndexOutsideNames(IndexDef, marker);
    if (open >= 0) {
        open += marker.size();
    } else {
        // No access method in the text: the first parenthesis.
        open = IndexOutsideNames(IndexDef, u"(");
        if (open < 0)
            return IndexDef;
        ++open;
    }
    const qsizetype close = ClosingParenthesis(IndexDef, open);
    if (close < 0)
        return IndexDef.mid(open);
    QString text = IndexDef.mid(open, close - open);
    const QString include = QStringLiteral(" INCLUDE (");
    if (QStringView(IndexDef).mid(close + 1).startsWith(include)) {
        const qsizetype from = close + 1 + include.size();
        const qsizetype end = ClosingParenthesis(IndexDef, from);
        if (end > 0)
            text += include + IndexDef.mid(from, end - from) + u')';
    }
    return text;
}

// Gives one set per candidate, starting at it and going on round the end of the list, so that each
// column leads once: `a`, `b`, `c` with ColCount 2 give (a, b), (b, c), (c, a). The length is held
// to the number of candidates, so no position is taken twice in a set.
QList<QStringList> ProposalColumnSets(const QStringList &Candidates, int ColCount)
{
    QList<QStringList> sets;
    const int n = int(Candidates.size());
    for (int s = 0; s < n; ++s) {
        QStringList names;
        for (int k = 0; k < qMin(ColCount, n); ++k) {
            const QString &c = Candidates.at((s + k) % n);
            if (!c.isEmpty()) // a column named by blanks is a column
                names << c;
        }
        sets << names;
    }
    return sets;
}

namespace {

bool NameTaken(const QString &Name, const QList<TExistingTable> &Existing, const QList<TProposalTable> &Proposals)
{
    for (const TExistingTable &t : Existing)
        for (const TExistingIndex &i : t.Indexes)
            if (i.Name == Name)
                return true;
    for (const TProposalTable &t : Proposals)
        for (const TProposal &p : t.Items)
            if (p.Name == Name)
                return true;
    return false;
}

// A name is free when no known index, no proposal made so far and nothing in the table's schema
// has it. The lists in memory are looked at first, and Lookup is asked only when they do not hold
// the name.
QString ProposalName(const TAdviceTable &Table, const QList<TExistingTable> &Existing, const QList<TProposalTable> &Proposals,
                     TAdviceLookup &Lookup)
{
    return Lookup.NameLength().FreeName(QStringLiteral("IDX_") + Table.Table, QString(), 2, [&](const QString &Name) {
        return NameTaken(Name, Existing, Proposals) || Lookup.SchemaHolds(Table.Schema, Name);
    });
}

} // namespace

// Handles the OR groups of a table apart, since one index over columns from both sides of an OR
// would not serve either side alone. For `a = 1 AND b = 2 OR c = 3` with ColCount 2, a table
// holding all three columns gets the sets (a, b), (b, a) and (c). Tables that Lookup does not know
// are passed over, and a table without matching columns gets no entry in the result.
QList<TProposalTable> BuildProposals(const QList<TAdviceTable> &Tables, QList<TAdviceCondition> &Conditions,
                                     int ColCount, const QList<TExistingTable> &Existing, TAdviceLookup &Lookup)
{
    QList<TProposalTable> result;
    int maxGroup = 0;
    for (const TAdviceCondition &c : Conditions)
        maxGroup = qMax(maxGroup, c.Group);
    for (const TAdviceTable &table : Tables) {
        if (!Lookup.TableExists(table.Schema, table.Table))
            continue;
        // One column question per table for every unqualified token not found yet.
        QStringList names;
        for (const TAdviceCondition &c : Conditions)
            if (!c.Found && c.Qualifier.isEmpty() && !c.Column.isEmpty() && !names.contains(c.Column))
                names << c.Column;
        const QSet<QString> columns = names.isEmpty() ? QSet<QString>() : Lookup.ColumnsAmong(table.Schema, table.Table, names);
        const TExistingTable *existing = nullptr;
        for (const TExistingTable &e : Existing)
            if (e.Ref.Schema == table.Schema && e.Ref.Table == table.Table) {
                existing = &e;
                break;
            }
        for (int g = 0; g <= maxGroup; ++g) {
            QStringList candidates;
            for (TAdviceCondition &c : Conditions) {
                if (c.Found || c.Group != g || c.Column.isEmpty())
                    continue;
                bool found;
                // An alias hides the table name, as in SQL: for `orders o` only `o.qty` matches,
                // not `orders.qty`.
                if (!c.Qualifier.isEmpty())
                    found = table.Alias.isEmpty() ? c.Qualifier == table.Table : c.Qualifier == table.Alias;
                else
                    found = columns.contains(c.Column);
                if (!found)
                    continue;
                // Takes the condition away from the tables that follow, so an unqualified column
                // that exists in two tables is proposed for the first one only.
                c.Found = true;
                // Names as the catalog holds them: "Name" and "name" are two columns.
                if (!candidates.contains(c.Column))
                    candidates << c.Column;
            }
            for (const QStringList &names : ProposalColumnSets(candidates, ColCount)) {
                const QString set = names.join(QStringLiteral(", "));
                // Looked up anew for each set and not kept across sets, because appending to
                // result can move its entries and leave an old pointer dangling.
                TProposalTable *node = nullptr;
                for (TProposalTable &t : result)
                    if (t.Ref.NodeText() == table.NodeText() && t.Ref.Schema == table.Schema) {
                        node = &t;
                        break;
                    }
                if (!node) {
                    result << TProposalTable{table, {}};
                    node = &result.last();
                }
                TProposal p;
                // The earlier proposals are already in result at this point, which keeps the new
                // name different from theirs.
                p.Name = ProposalName(table, Existing, result, Lookup);
                p.Columns = set;
                p.ColumnNames = names;
                // A valid index with the same key columns in the same order replaces the
                // proposal's name and type. An index on (b, a) or (a, b, c) does not cover the set
                // (a, b). One that is not Plain counts only when it is marked as Used.
                if (existing)
                    for (const TExistingIndex &i : existing->Indexes)
                        if (i.Valid && !i.KeyColumns.isEmpty() && i.KeyColumns == set && (i.Plain || i.Used)) {
                            p.Name = i.Name;
                            p.Type = i.TypeText();
                            p.Covered = true;
                            break;
                        }
                node->Items << p;
            }
        }
    }
    return result;
}

// Servers before 9.4 print another label. FindPlanTime ignores case, so the capitals used here
// need not match the plan's.
QString PlanTimeLabel(int DbVer)
{
    return DbVer < 90400 ? QStringLiteral("Total runtime: ") : QStringLiteral("Execution Time: ");
}

// Searches from the end, where a plan has its totals. `Execution Time: 1.234 ms` gives the number
// 1.234 and the unit `ms`. The last line with the label decides: if no number follows it there,
// the result is nullopt and no line above is tried.
std::optional<TPlanTime> FindPlanTime(const QStringList &Plan, const QString &Label)
{
    for (qsizetype i = Plan.size() - 1; i >= 0; --i) {
        const QString line = Plan.at(i).trimmed();
        const qsizetype at = line.indexOf(Label, 0, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        const QString rest = line.mid(at + Label.size()).trimmed();
        const qsizetype blank = rest.indexOf(u' ');
        TPlanTime t;
        t.Number = blank < 0 ? rest : rest.left(blank);
        t.Unit = blank < 0 ? QString() : rest.mid(blank + 1).trimmed();
        bool ok = false;
        // The C locale reads the point as the decimal sign whatever the user's settings are.
        t.Value = QLocale::c().toDouble(t.Number, &ok);
        if (!ok)
            return std::nullopt;
        return t;
    }
    return std::nullopt;
}

QString TimeDifferenceText(const TPlanTime &Before, const TPlanTime &After)
{
    const qint64 b = qRound64(Before.Value * 1000.0);
    const qint64 a = qRound64(After.Value * 1000.0);
    const qint64 d = b - a;
    if (d == 0)
        return QStringLiteral(" ±0");
    const qint64 m = d < 0 ? -d : d;
    // The remainder is padded to three digits: 1005 has to read 1.005, not 1.5.
    const QString text = QString::number(m / 1000) + QLatin1Char('.') + QStringLiteral("%1").arg(m % 1000, 3, 10, QLatin1Char('0'));
    return (d > 0 ? QStringLiteral("-") : QStringLiteral("+")) + text;
}

// The lists for the statement and both plans are spliced in line by line, while CreateText stays
// one entry. The result line has a fixed label that does not follow PlanTimeLabel.
QStringList TestReportLines(const QStringList &Statement, const QString &CreateText, const QStringList &Before,
                            const QStringList &After, const QString &Result, const QString &Unit)
{
    const QString rule(80, u'-');
    QStringList out;
    out << QStringLiteral("[ SQL ]") << Statement << rule << QStringLiteral("[ インデックス ]") << CreateText << rule
        << QStringLiteral("[ インデックス作成前 ]") << Before << rule << QStringLiteral("[ インデックス作成後 ]") << After << rule
        << QStringLiteral("[ 結果 ]") << QStringLiteral("Total runtime: ") + Result + QLatin1Char(' ') + Unit;
    return out;
}

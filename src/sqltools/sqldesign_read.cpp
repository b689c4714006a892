// SQL → design: one statement read back into boxes, joins and grid rows.
#include "sqltools/sqldesign.h"

#include "core/kdsqltoken.h"
#include "core/kdsub_text.h"

#include <functional>

namespace {

using kdsqltoken::TTokenKind;

const QString kGroupBy = QStringLiteral("GROUP BY");
const QString kHaving = QStringLiteral("HAVING");

bool Eq(const QString &a, const char16_t *b) { return a.compare(QStringView(b), Qt::CaseInsensitive) == 0; }

// A condition being read: left operand, operator, right operand and the two "(+)" marks.
struct TCondition {
    QString L, Op, R;
    bool OuterLeft = false;  // "(+)" after the right operand
    bool OuterRight = false; // "(+)" right after the left operand
    bool Empty() const { return L.isEmpty() && Op.isEmpty() && R.isEmpty(); }
};

// Words that take a parenthesised list after them rather than being a function's name.
bool TakesList(const QString &w)
{
    static const char16_t *const words[] = {u"IN", u"EXISTS", u"ANY", u"ALL", u"SOME", u"NOT", u"AND", u"OR",
                                           u"BETWEEN", u"LIKE", u"ILIKE", u"IS", u"SIMILAR", u"TO", u"ESCAPE",
                                           u"VALUES", u"ON", u"THEN", u"ELSE", u"WHEN"};
    for (const char16_t *x : words)
        if (Eq(w, x))
            return true;
    return false;
}

bool IsWordText(const QString &t)
{
    if (t.isEmpty())
        return false;
    const QChar c = t.at(0);
    return c.isLetter() || c == u'_' || c == u'"';
}

// The condition tokens of the analysis, put together where the analysis cut one operand:
// "x" followed by ".y" (a qualifier in quotes), "t." followed by "\"c\"", and a function's
// name followed by its parenthesised arguments.
QStringList MergeTokens(const QStringList &tokens)
{
    QStringList out;
    for (const QString &t : tokens) {
        if (!out.isEmpty()) {
            QString &prev = out.last();
            const bool dotAfter = prev.endsWith(u'.') && IsWordText(t);
            const bool dotBefore = t.size() > 1 && t.startsWith(u'.') && (t.at(1).isLetter() || t.at(1) == u'_' || t.at(1) == u'"')
                                   && IsWordText(prev);
            const bool call = t.startsWith(u'(') && t != QLatin1String("(+)") && IsWordText(prev) && !prev.endsWith(u'.')
                              && !TakesList(prev);
            if (dotAfter || dotBefore || call) {
                prev += t;
                continue;
            }
        }
        out << t;
    }
    return out;
}

// The tokens as one text: one blank between tokens.
QString JoinTokens(const QStringList &tokens)
{
    return tokens.join(u' ');
}

bool HasTopLevelOr(const QStringList &tokens)
{
    for (const QString &t : tokens)
        if (Eq(t, u"OR"))
            return true;
    return false;
}

// The conditions joined by AND with every condition that is one parenthesised group without
// an OR at its own top level read as the conditions inside it (the builder writes each row's
// condition in parentheses; "(a = 1) AND (b = 2)" is "a = 1 AND b = 2"). A group that holds
// an OR stays whole; "(+)" is no group.
QStringList UnwrapConditions(const QStringList &tokens)
{
    QStringList out, group;
    bool between = false;
    auto flush = [&] {
        if (group.size() == 1 && group.front().startsWith(u'(') && group.front().endsWith(u')')
            && group.front() != QLatin1String("(+)")) {
            const QString &g = group.front();
            const QStringList inner = MergeTokens(ParseConditionTokens(g.mid(1, g.size() - 2)));
            if (!inner.isEmpty() && !HasTopLevelOr(inner))
                group = UnwrapConditions(inner);
        }
        if (!group.isEmpty()) {
            if (!out.isEmpty())
                out << QStringLiteral("AND");
            out += group;
        }
        group.clear();
    };
    for (const QString &t : tokens) {
        if (Eq(t, u"BETWEEN"))
            between = true;
        if (Eq(t, u"AND")) {
            if (!between) {
                flush();
                continue;
            }
            between = false;
        }
        group << t;
    }
    flush();
    return out;
}

// Reads the tokens into conditions ended by AND (the AND of BETWEEN … AND … excepted).
// In HAVING a token never continues a qualified left operand and "(+)" is a token like any.
template <class Fn>
void ReadConditions(const QStringList &tokens, bool having, Fn complete)
{
    TCondition c;
    bool between = false;
    QStringList all = tokens;
    all << QStringLiteral("AND");
    for (const QString &t : std::as_const(all)) {
        if (Eq(t, u"BETWEEN"))
            between = true;
        if (Eq(t, u"AND")) {
            if (!between) {
                if (!c.Empty())
                    complete(c);
                c = TCondition();
                continue;
            }
            between = false;
        }
        const bool plus = !having && t == QLatin1String("(+)");
        if (c.L.isEmpty() || (!having && c.L.endsWith(u'.'))) {
            c.L += t;
        } else if (c.Op.isEmpty()) {
            if (plus)
                c.OuterRight = true;
            else
                c.Op = t;
        } else if (c.R.isEmpty()) {
            c.R = t;
        } else if (plus) {
            c.OuterLeft = true;
        } else {
            c.R += QLatin1Char(' ') + t;
        }
    }
}

bool IsJoinOperator(const QString &op, TkdSQLBuildConnectType &type)
{
    static const struct {
        const char *text;
        TkdSQLBuildConnectType type;
    } ops[] = {{"=", TkdSQLBuildConnectType::ctEQ},  {">", TkdSQLBuildConnectType::ctGT},
               {">=", TkdSQLBuildConnectType::ctGE}, {"<", TkdSQLBuildConnectType::ctLT},
               {"<=", TkdSQLBuildConnectType::ctLE}, {"!=", TkdSQLBuildConnectType::ctNE},
               {"<>", TkdSQLBuildConnectType::ctNE}};
    for (const auto &o : ops)
        if (op == QLatin1String(o.text)) {
            type = o.type;
            return true;
        }
    return false;
}

bool IsFilterOperator(const QString &op)
{
    TkdSQLBuildConnectType t;
    if (IsJoinOperator(op, t))
        return true;
    return Eq(op, u"IS") || Eq(op, u"IN") || Eq(op, u"LIKE") || Eq(op, u"BETWEEN");
}

// A condition's text for its grid cell: on one line between its tokens; a line break inside a
// literal, a quoted name or a body is part of its value and stays.
QString Clean(const QString &s)
{
    return SqlTextOnOneLine(s);
}

QString JoinParts(std::initializer_list<QString> parts)
{
    QStringList non;
    for (const QString &p : parts)
        if (!p.isEmpty())
            non << p;
    return non.join(u' ');
}

// A select item as written, cut into the expression and its alias: the alias is the last
// name when AS or the end of an operand stands before it ("a.sal * 12" has none).
struct TSelectItem {
    QString Expr;
    QString Alias;
    bool WrittenWithAs = false;
};

TSelectItem SplitSelectItem(const QString &text)
{
    std::vector<kdsqltoken::TToken> tokens;
    for (const kdsqltoken::TToken &t : kdsqltoken::Tokenize(text))
        if (t.FKind != TTokenKind::LineComment && t.FKind != TTokenKind::BlockComment)
            tokens.push_back(t);
    if (tokens.size() < 2)
        return {text, QString()};
    const kdsqltoken::TToken &last = tokens.back();
    const kdsqltoken::TToken &prev = tokens[tokens.size() - 2];
    const QString lastText = text.mid(last.FStart, last.FLength);
    const QString prevText = text.mid(prev.FStart, prev.FLength);
    const bool name = last.FKind == TTokenKind::QuotedName
                      || (last.FKind == TTokenKind::Word && !IsReservedIdentifier(lastText.toLower()));
    if (!name)
        return {text, QString()};
    if (prev.FKind == TTokenKind::Word && Eq(prevText, u"AS"))
        return {TrimBlanks(text.left(prev.FStart)), lastText, true};
    const bool operandEnd = (prev.FKind == TTokenKind::Word && !IsReservedIdentifier(prevText.toLower()))
                            || prev.FKind == TTokenKind::QuotedName || prev.FKind == TTokenKind::Number
                            || prev.FKind == TTokenKind::String || prev.FKind == TTokenKind::Param
                            || prev.FKind == TTokenKind::Dollar
                            || (prev.FKind == TTokenKind::Punct && (prevText == u")" || prevText == u"]"));
    if (!operandEnd)
        return {text, QString()};
    return {TrimBlanks(text.left(last.FStart)), lastText};
}

// The text between the parentheses of an aggregate written as NAME( … ), when the ")" that
// ends the text closes the "(" after the name.
bool AggregateArgument(const QString &expr, const QString &name, QString &argument)
{
    const QString head = name + QLatin1Char('(');
    if (!expr.toUpper().startsWith(head) || !expr.endsWith(u')'))
        return false;
    int depth = 0;
    const std::vector<kdsqltoken::TToken> tokens = kdsqltoken::Tokenize(QStringView(expr).mid(name.size()));
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const QStringView t = QStringView(expr).mid(name.size() + tokens[i].FStart, tokens[i].FLength);
        if (tokens[i].FKind != TTokenKind::Punct)
            continue;
        if (t == u"(")
            ++depth;
        else if (t == u")" && --depth == 0 && i + 1 < tokens.size())
            return false; // the first "(" closes before the end: "SUM(a) + SUM(b)"
    }
    argument = TrimBlanks(expr.mid(head.size(), expr.size() - head.size() - 1));
    return true;
}

// Reads the clauses of one parsed statement into the model's grid rows and joins, after its
// boxes are made. What the clauses share is kept here: the model, its rows (the last one the
// entry row while reading) and the refusal, which empties the design and throws.
class TDesignReader {
public:
    TDesignReader(SqlDesignModel &Model, std::function<void()> Refuse)
        : M(Model), Rows(Model.Rows()), Refuse(std::move(Refuse))
    {
    }

    // Rows of the select list, or the assigned columns and their values; then the entry row.
    void ReadItems(const TkdParseList &items)
    {
        const bool selecting = M.Selecting();
        Rows.clear();
        for (int i = 0; i < items.Count(); ++i) {
            TSqlDesignRow row;
            if (selecting) {
                // The analysis cut the item before its last word or quoted name; put together
                // again, with the blank it cut at (none around a "." of a qualified name).
                const QString obj = items.ObjectName(i);
                const QString last = items.Alias(i);
                const bool glued = obj.endsWith(u'.') || last.startsWith(u'.');
                const QString written = last.isEmpty() ? obj : obj + (glued ? QString() : QStringLiteral(" ")) + last;
                const TSelectItem split = SplitSelectItem(written);
                row[dcExpr] = split.Expr;
                row[dcAlias] = split.Alias;
                if (split.WrittenWithAs)
                    row[dcAliasAs] = QStringLiteral("1");
                row[dcShow] = QStringLiteral("1");
                const QStringList &aggregates = SqlDesignGroupTypes();
                for (int g = 1; g < aggregates.size(); ++g) {
                    QString argument;
                    if (AggregateArgument(row[dcExpr], aggregates.at(g), argument)) {
                        row[dcExpr] = argument;
                        row[dcGroup] = aggregates.at(g);
                        break;
                    }
                }
            } else {
                row[dcExpr] = items.ObjectName(i);
                row[dcAlias] = items.Alias(i);
            }
            Rows.append(row);
        }
        Rows.append(TSqlDesignRow());
    }

    void ReadGroupBy(const QStringList &groups)
    {
        for (const QString &g : groups) {
            const int r = FindRow(g, false);
            if (r >= 0) {
                Rows[r][dcGroup] = kGroupBy;
            } else {
                TSqlDesignRow row;
                row[dcExpr] = g;
                row[dcGroup] = kGroupBy;
                AddEntry(row);
            }
        }
    }

    // ON conditions, each apart from WHERE; returns how many of the statement's condition
    // tokens they held (WHERE's follow them). LEFT and RIGHT joins: every condition compares
    // a column of the joined box with a column of a box before it.
    int ReadOnConditions(const QList<TkdFromItem> &from, const QList<int> &ids)
    {
        int onTokens = 0;
        for (int i = 0; i < from.size(); ++i) {
            const TkdFromItem &f = from.at(i);
            onTokens += f.OnTokens.size();
            const QStringList words = f.JoinWord.split(u' ');
            const bool left = words.contains(QLatin1String("LEFT"));
            const bool right = words.contains(QLatin1String("RIGHT"));
            if (!left && !right) {
                ReadWhere(f.OnTokens);
                continue;
            }
            const QStringList tokens = MergeTokens(f.OnTokens);
            if (tokens.isEmpty() || HasTopLevelOr(tokens))
                Refuse();
            const int attached = ids.at(i);
            bool ok = true;
            ReadConditions(tokens, false, [&](const TCondition &c) {
                TSqlDesignJoin j;
                if (!ok || !AsJoin(c, j) || (j.From != attached && j.To != attached)) {
                    ok = false;
                    return;
                }
                // LEFT JOIN keeps the rows of the boxes before; RIGHT JOIN those of the joined box.
                const bool attachedPreserved = right;
                const bool fromPreserved = (j.From == attached) == attachedPreserved;
                j.Kind = fromPreserved ? TkdSQLBuildJoinType::jtLeftOuter : TkdSQLBuildJoinType::jtRightOuter;
                M.JoinList().append(j);
            });
            if (!ok)
                Refuse();
        }
        return onTokens;
    }

    // A WHERE clause (or an inner join's ON): each condition a join, else a filter.
    void ReadWhere(const QStringList &raw)
    {
        const QStringList tokens = MergeTokens(raw);
        if (tokens.isEmpty())
            return;
        if (HasTopLevelOr(tokens)) {
            // AND binds before OR: the clause stays one condition in parentheses.
            TCondition c;
            c.L = QLatin1Char('(') + JoinTokens(tokens) + QLatin1Char(')');
            AddFilter(c, false);
            return;
        }
        ReadConditions(UnwrapConditions(tokens), false, [this](const TCondition &c) { WhereCondition(c); });
    }

    void ReadHaving(const QStringList &havings)
    {
        const QStringList tokens = MergeTokens(havings);
        if (HasTopLevelOr(tokens)) {
            TCondition c;
            c.L = QLatin1Char('(') + JoinTokens(tokens) + QLatin1Char(')');
            AddFilter(c, true);
        } else {
            ReadConditions(UnwrapConditions(tokens), true, [this](const TCondition &c) { AddFilter(c, true); });
        }
    }

    void ReadOrderBy(const TkdParseList &orders)
    {
        for (int i = 0; i < orders.Count(); ++i) {
            QString expr = orders.ObjectName(i);
            QString direction = orders.Alias(i);
            if (!direction.isEmpty() && !Eq(direction, u"ASC") && !Eq(direction, u"DESC")) {
                expr = JoinParts({expr, direction});
                direction.clear();
            }
            if (expr.isEmpty()) {
                expr = direction;
                direction.clear();
            }
            const QString sort = Eq(direction, u"DESC") ? QStringLiteral("降順") : QStringLiteral("昇順");
            // A key repeated later in the list orders nothing more: it takes a second row of the
            // same expression when there is one, else it is dropped (giving the first row the
            // later position moved the key behind the keys between them).
            int r = -1;
            for (int k = 0; k < Rows.size() - 1 && r < 0; ++k) {
                const TSqlDesignRow &row = Rows.at(k);
                if (row[dcSortOrder].isEmpty()
                    && ((!row[dcAlias].isEmpty() && kdsqltoken::SameStatementText(row[dcAlias], expr))
                        || (!row[dcExpr].isEmpty() && kdsqltoken::SameStatementText(row[dcExpr], expr))))
                    r = k;
            }
            if (r < 0 && FindRow(expr, true) >= 0)
                continue;
            if (r >= 0) {
                Rows[r][dcSort] = sort;
                Rows[r][dcSortOrder] = QString::number(i + 1);
            } else {
                TSqlDesignRow row;
                row[dcExpr] = expr;
                row[dcSort] = sort;
                row[dcSortOrder] = QString::number(i + 1);
                AddEntry(row);
            }
        }
    }

private:
    // The row fills the entry row, and a new entry row follows it.
    void AddEntry(const TSqlDesignRow &row)
    {
        Rows.last() = row;
        Rows.append(TSqlDesignRow());
    }

    // The row (not the entry row) whose expression is `text` as the server reads it (the same
    // tokens, unquoted words without regard to ASCII case: a and A are one column, "a" and "A"
    // two); with `outputName` first the row whose alias is that name, as ORDER BY reads an
    // output column's name. A WHERE or HAVING condition names the table's columns, never an
    // alias, so it is found by its expression alone: with SELECT "A" AS a … WHERE a = 1 the
    // condition stays on a and never moves onto "A"; UPDATE keeps its values in the alias cell.
    int FindRow(const QString &text, bool outputName) const
    {
        const int n = Rows.size() - 1;
        if (outputName)
            for (int r = 0; r < n; ++r)
                if (!Rows.at(r)[dcAlias].isEmpty() && kdsqltoken::SameStatementText(Rows.at(r)[dcAlias], text))
                    return r;
        for (int r = 0; r < n; ++r)
            if (!Rows.at(r)[dcExpr].isEmpty() && kdsqltoken::SameStatementText(Rows.at(r)[dcExpr], text))
                return r;
        return -1;
    }

    // The box of a column reference: the last box whose alias (or quoted name) is the
    // qualifier and whose list holds the column.
    int BoxOf(const QString &operand, QString &column) const
    {
        // Names as the server reads them (ReadSqlName): an unquoted part folds A-Z, a quoted
        // one is exact; the box's alias is read the same way, its columns are the catalog's.
        const TSqlName name = ReadSqlName(operand, M.NameLength());
        if (!name.Ok())
            return -1; // "*", "t.*", an expression
        const QString qualifier = name.Qualifier();
        column = name.Name();
        const QList<TSqlDesignBox> &boxes = M.Boxes();
        for (int i = boxes.size() - 1; i >= 0; --i) {
            const TSqlDesignBox &b = boxes.at(i);
            if (!qualifier.isEmpty() && IdentifierAsStored(b.Alias()) != qualifier)
                continue;
            const int item = b.ItemIndexOf(column);
            if (item >= 0 && !(b.Star && item == 0)) {
                column = b.Items().at(item);
                return b.Id;
            }
        }
        return -1;
    }

    // A join when the condition compares listed columns of two boxes with a join operator.
    bool AsJoin(const TCondition &c, TSqlDesignJoin &j) const
    {
        TkdSQLBuildConnectType type;
        if (!IsJoinOperator(c.Op, type))
            return false;
        QString lc, rc;
        const int lb = BoxOf(c.L, lc);
        const int rb = BoxOf(c.R, rc);
        if (lb < 0 || rb < 0 || lb == rb)
            return false;
        j = TSqlDesignJoin();
        j.From = lb;
        j.To = rb;
        j.FromColumn = lc;
        j.ToColumn = rc;
        j.Op = type;
        return true;
    }

    void AddFilter(TCondition c, bool having)
    {
        if (!IsFilterOperator(c.Op.toUpper())) {
            c.L = JoinParts({c.L, c.Op, c.R});
            c.Op.clear();
            c.R.clear();
        }
        const int r = FindRow(c.L, false);
        const bool usable = r >= 0 && TrimBlanks(Rows.at(r)[dcCondition]).isEmpty()
                            && (having ? (Rows.at(r)[dcGroup].isEmpty() || Rows.at(r)[dcGroup] == kGroupBy)
                                       : (Rows.at(r)[dcGroup] != kGroupBy && Rows.at(r)[dcGroup] != kHaving));
        if (usable) {
            if (having && Rows.at(r)[dcGroup].isEmpty())
                Rows[r][dcGroup] = kHaving;
            Rows[r][dcCondition] = Clean(JoinParts({c.Op, c.R}));
            return;
        }
        TSqlDesignRow row;
        if (!c.L.isEmpty() && !c.Op.isEmpty() && !c.R.isEmpty()) {
            row[dcExpr] = Clean(c.L);
            row[dcCondition] = Clean(c.Op + QLatin1Char(' ') + c.R);
        } else {
            row[dcCondition] = Clean(JoinParts({c.L, c.Op, c.R}));
        }
        if (having)
            row[dcGroup] = kHaving;
        AddEntry(row);
    }

    // A WHERE condition (or one of an inner join's ON): a join, else a filter.
    void WhereCondition(const TCondition &c)
    {
        TSqlDesignJoin j;
        if (AsJoin(c, j)) {
            if (c.OuterLeft)
                j.Kind = TkdSQLBuildJoinType::jtLeftOuter;
            if (c.OuterRight)
                j.Kind = TkdSQLBuildJoinType::jtRightOuter;
            M.JoinList().append(j);
            return;
        }
        AddFilter(c, false);
    }

    SqlDesignModel &M;
    QList<TSqlDesignRow> &Rows;
    std::function<void()> Refuse;
};


} // namespace

void SqlDesignModel::SQLToDesign(const QString &Text, const QString &Message)
{
    // Lines cut between tokens only: a line break inside a literal, a quoted name or a body
    // keeps its bytes through the stripping and the analysis.
    QStringList lines = SqlTextLines(Text);
    StripSQLComments(lines, true);
    Clear();
    SavedText = Text;
    if (TrimBlanks(lines.join(QString())).isEmpty())
        return;
    // Text the builder cannot show leaves the design empty and the kind as it was.
    const TkdSQLType oldKind = FKind;
    auto refuse = [&]() {
        Clear();
        FKind = oldKind;
        throw ESQLParseError(Message);
    };

    TkdParseList items, orders;
    QStringList conditions, groups, havings;
    QString viewName;
    QList<TkdFromItem> from;
    TkdSQLType kind = TkdSQLType::sqltNone;
    try {
        kind = ParseSQL(lines.join(QStringLiteral("\r\n")), items, orders, conditions, groups, havings, Message,
                        viewName, &from);
    } catch (const ESQLParseError &) {
        refuse();
    }
    if (kind == TkdSQLType::sqltNone)
        refuse();
    for (const TkdFromItem &f : std::as_const(from)) {
        const QStringList words = f.JoinWord.split(u' ');
        if (f.Using || f.Parenthesised || words.contains(QLatin1String("FULL")) || words.contains(QLatin1String("NATURAL")))
            refuse();
    }
    SetKind(kind, true);
    ViewSchema.clear();
    ViewName.clear();
    if (kind == TkdSQLType::sqltCreateView) {
        // "schema.name" as the server reads it: a "." inside double quotes separates nothing.
        const QString v = TrimBlanks(viewName);
        const TSqlName name = ReadSqlName(v, NameLength());
        if (name.Ok() && name.Parts.size() <= 2) {
            ViewSchema = name.Qualifier();
            ViewName = name.Name();
        } else {
            ViewName = IdentifierAsStored(v);
        }
    }

    // Boxes, in text order; the alias as written.
    QList<int> ids;
    for (const TkdFromItem &f : std::as_const(from))
        ids << AddTableText(f.Name, f.Alias, false);

    TDesignReader reader(*this, refuse);
    reader.ReadItems(items);
    reader.ReadGroupBy(groups);
    const int onTokens = reader.ReadOnConditions(from, ids);
    reader.ReadWhere(conditions.mid(onTokens));
    reader.ReadHaving(havings);
    reader.ReadOrderBy(orders);
    FRows.last() = TSqlDesignRow();

    if (OuterJoinConflict())
        refuse();
}

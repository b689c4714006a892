// What a qualifier `x.` names at a place of SQL text, read as the server reads the statement:
// its query levels (the statement, every parenthesised SELECT, VALUES, TABLE or WITH, each arm
// of UNION, INTERSECT and EXCEPT), the WITH lists and their CTEs, the FROM items of each level
// and the output names of a level's SELECT list. The tokens come from the one SQL lexer
// (routine bodies of plpgsql and sql opened, kdsqltoken); this unit keeps only the grammar of
// scopes.
#include "core/kdassist.h"

#include "core/kdsqltoken.h"
#include "core/kdsub_text.h"
#include "platform/db/dbsqllex.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace kdassist {

namespace {

using db::SqlToken;
using db::SqlTokenKind;

bool WordIn(QStringView text, const SqlToken &t, std::initializer_list<const char *> words)
{
    if (t.FKind != SqlTokenKind::Word)
        return false;
    const QStringView w = text.mid(t.FStart, t.FLength);
    for (const char *k : words)
        if (w.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool PunctIs(QStringView text, const SqlToken &t, char16_t c)
{
    return t.FKind == SqlTokenKind::Punct && t.FLength == 1 && text.at(t.FStart) == c;
}

// Words that end a FROM item where an alias could stand, and that no bare name can be there.
constexpr std::initializer_list<const char *> kNoName = {
    "WHERE", "JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "NATURAL", "ON", "USING", "GROUP",
    "ORDER", "HAVING", "LIMIT", "OFFSET", "FETCH", "UNION", "INTERSECT", "EXCEPT", "WINDOW", "FOR",
    "SET", "RETURNING", "TABLESAMPLE", "VALUES", "DEFAULT", "SELECT", "LATERAL", "WITH", "OVERRIDING",
    "FROM", "AS", "ONLY", "WHEN", "THEN", "DO", "AND", "OR", "NOT", "INTO", "TABLE", "OF", "UPDATE",
    "DELETE", "INSERT", "MERGE"};

// The clauses that end a SELECT list, a FROM list or a RETURNING list at their level.
constexpr std::initializer_list<const char *> kClauseEnd = {
    "WHERE", "GROUP", "ORDER", "HAVING", "LIMIT", "OFFSET", "FETCH", "UNION", "INTERSECT", "EXCEPT",
    "WINDOW", "RETURNING", "SET", "VALUES", "FOR", "INTO"};

// A FROM item of a query level.
struct TItem {
    enum class TKind { Relation, Subquery, Function, Join } Kind = TKind::Relation;
    QString Object;          // Relation: the name as written (possibly qualified and quoted)
    QString Name;            // Relation: its own name as the server reads it (the last part)
    bool OnePart = false;    // Relation: written without a schema (it may name a CTE)
    QString Alias;           // the alias as the server reads it; empty when none
    QStringList AliasColumns; // the alias's column list
    int Frame = -1;          // Subquery: the frame of its query
};

// One output column of a SELECT list as written: a name (and the column it takes, when it is a
// plain column reference), or a star.
struct TOutput {
    QString Name;            // the output name; empty for a star
    bool Star = false;
    QString Qualifier;       // a star's or a reference's qualifier (x of x.* or x.a), as read
    QString Ref;             // a plain column reference: the column it names
};

// One query level: a SELECT (one arm of a set operation), a VALUES list, TABLE name, or a
// data-changing statement with its RETURNING list.
struct TBlock {
    int Frame = -1;
    qsizetype Begin = 0, End = 0; // its place in the text (characters)
    std::vector<TItem> Items;
    std::vector<TOutput> Outputs;
    bool HasOutputs = false;
    int ValuesColumns = -1; // VALUES: the number of columns of its first row
    int FirstFrame = -1;    // a level that begins with a parenthesised query: that query
};

struct TCte {
    QString Name;
    QStringList Columns;
    int Frame = -1; // its body
};

// The tokens between one pair of parentheses (or the whole statement) that form a query: its
// WITH list and its arms.
struct TFrame {
    int ParentBlock = -1;     // the level the parenthesis stands in
    bool HidesParent = false; // a FROM subquery without LATERAL, a CTE body: the parent level's FROM items are not seen
    int CteOwner = -1, CteIndex = -1; // a CTE body: the frame of its WITH and its place in the list
    bool Recursive = false;
    std::vector<TCte> Ctes;
    std::vector<int> Blocks;
};

// Derived tables nested deeper than this (or a CTE that names itself) are not followed.
constexpr int kMostDepth = 16;
// Parentheses nested deeper than this are passed over unread (the reading is recursive).
constexpr int kMostNesting = 200;

// Counts one level of nesting while it lives.
struct TNest {
    explicit TNest(int &depth) : Depth(depth) { ++Depth; }
    ~TNest() { --Depth; }
    TNest(const TNest &) = delete;
    TNest &operator=(const TNest &) = delete;
    int &Depth;
};

class TScopeReader {
public:
    TScopeReader(const QString &text, const TNameLength &length) : S(text), L(length) {}

    // Reads the statement around the caret; false when the caret stands in no statement.
    bool Read(qsizetype caret)
    {
        std::vector<SqlToken> all = kdsqltoken::TokenizeRoutines(S);
        // The statement of the caret: from the ";" or routine body tag before it to the next.
        qsizetype begin = 0, end = S.size();
        std::vector<SqlToken> mine;
        for (const SqlToken &k : all) {
            if (k.FKind == SqlTokenKind::LineComment || k.FKind == SqlTokenKind::BlockComment)
                continue;
            const bool cut = k.FKind == SqlTokenKind::DollarTag || PunctIs(S, k, u';');
            if (cut) {
                if (k.FStart >= caret) {
                    end = k.FStart;
                    break;
                }
                begin = k.End();
                mine.clear();
                continue;
            }
            mine.push_back(k);
        }
        T = std::move(mine);
        N = T.size();
        MatchBrackets();
        ReadFrame(0, N, begin, end, -1, false, -1, -1);
        return true;
    }

    // What the qualifier (a stored name; empty: the first FROM item without an alias) names at
    // the caret.
    TAssistSource Resolve(qsizetype caret, const QString &qualifier) const
    {
        const int at = BlockAt(caret);
        if (at < 0)
            return {};
        if (qualifier.isEmpty()) {
            for (int b = at; b >= 0; b = Parent(b))
                for (const TItem &item : Blocks[b].Items)
                    if (item.Kind == TItem::TKind::Relation && item.Alias.isEmpty())
                        return SourceOfItem(item, b, 0);
            return {};
        }
        if (const std::optional<TAssistSource> found = FromItemNamed(at, qualifier, 0))
            return *found;
        // Not a FROM item anywhere: a CTE of that name, whose FROM item may not be written yet.
        const std::pair<int, int> cte = VisibleCte(at, qualifier);
        if (cte.first >= 0)
            return SourceOfCte(cte.first, cte.second, 0);
        return {};
    }

private:
    // ---- reading ---------------------------------------------------------------------------

    bool Word(size_t k, std::initializer_list<const char *> words) const { return k < N && WordIn(S, T[k], words); }
    bool Punct(size_t k, char16_t c) const { return k < N && PunctIs(S, T[k], c); }
    bool IsStar(size_t k) const
    {
        return k < N && T[k].FKind == SqlTokenKind::Operator && T[k].FLength == 1 && S.at(T[k].FStart) == u'*';
    }
    // A token that can stand as a name here (not one of the words that end an item).
    bool IsName(size_t k) const
    {
        return k < N
               && ((T[k].FKind == SqlTokenKind::Word && !WordIn(S, T[k], kNoName))
                   || (T[k].FKind == SqlTokenKind::QuotedName && !T[k].FOpen));
    }
    // Any word or closed quoted name (a label after AS may be a keyword).
    bool IsAnyName(size_t k) const
    {
        return k < N && (T[k].FKind == SqlTokenKind::Word || (T[k].FKind == SqlTokenKind::QuotedName && !T[k].FOpen));
    }
    QString NameAt(size_t k) const
    {
        const TSqlName n = ReadSqlName(QStringView(S).mid(T[k].FStart, T[k].FLength), L);
        return n.Ok() && n.Parts.size() == 1 ? n.Parts.first() : QString();
    }
    QString TextOf(size_t from, size_t last) const { return S.mid(T[from].FStart, T[last].End() - T[from].FStart); }
    // The index of the ")" or "]" that closes the "(" or "[" at k, or e when the text does not
    // close it.
    size_t Close(size_t k, size_t e) const { return k < Match.size() ? std::min(Match[k], e) : e; }
    // The closing bracket of each opening one, read once (N: the text does not close it).
    void MatchBrackets()
    {
        Match.assign(N, N);
        std::vector<size_t> round, square;
        for (size_t k = 0; k < N; ++k) {
            if (Punct(k, u'('))
                round.push_back(k);
            else if (Punct(k, u'['))
                square.push_back(k);
            else if (Punct(k, u')') && !round.empty()) {
                Match[round.back()] = k;
                round.pop_back();
            } else if (Punct(k, u']') && !square.empty()) {
                Match[square.back()] = k;
                square.pop_back();
            }
        }
    }
    qsizetype CharAt(size_t k, qsizetype otherwise) const { return k < N ? T[k].FStart : otherwise; }
    bool StartsQuery(size_t k, size_t e) const
    {
        return k < e && Word(k, {"SELECT", "WITH", "VALUES", "TABLE"});
    }

    int NewBlock(int frame, qsizetype begin)
    {
        TBlock b;
        b.Frame = frame;
        b.Begin = begin;
        b.End = begin;
        Blocks.push_back(b);
        Frames[size_t(frame)].Blocks.push_back(int(Blocks.size()) - 1);
        return int(Blocks.size()) - 1;
    }

    // The query of the tokens [k, e) (characters [cb, ce]).
    int ReadFrame(size_t k, size_t e, qsizetype cb, qsizetype ce, int parentBlock, bool hides, int cteOwner, int cteIndex)
    {
        TFrame f;
        f.ParentBlock = parentBlock;
        f.HidesParent = hides;
        f.CteOwner = cteOwner;
        f.CteIndex = cteIndex;
        Frames.push_back(f);
        const int frame = int(Frames.size()) - 1;
        int block = NewBlock(frame, cb);
        const TNest nest(FDepth);
        if (FDepth <= kMostNesting) {
            if (Word(k, {"WITH"}))
                k = ReadWith(k + 1, e, frame, block);
            ReadLevel(k, e, block, true, false);
        }
        Blocks[size_t(block)].End = ce;
        return frame;
    }

    // WITH [RECURSIVE] name [(columns)] AS [NOT] [MATERIALIZED] (query) [, …]; the index after it.
    size_t ReadWith(size_t k, size_t e, int frame, int block)
    {
        if (Word(k, {"RECURSIVE"})) {
            Frames[size_t(frame)].Recursive = true;
            ++k;
        }
        while (k < e && IsAnyName(k)) {
            TCte cte;
            cte.Name = NameAt(k++);
            if (Punct(k, u'(')) {
                const size_t close = Close(k, e);
                for (size_t i = k + 1; i < close; ++i)
                    if (IsAnyName(i))
                        cte.Columns << NameAt(i);
                k = close + 1;
            }
            if (!Word(k, {"AS"}))
                break;
            ++k;
            if (Word(k, {"NOT"}))
                ++k;
            if (Word(k, {"MATERIALIZED"}))
                ++k;
            const int index = int(Frames[size_t(frame)].Ctes.size());
            Frames[size_t(frame)].Ctes.push_back(cte);
            if (!Punct(k, u'('))
                break;
            const size_t close = Close(k, e);
            const int body = ReadFrame(k + 1, close, T[k].End(), CharAt(close, S.size()), block, true, frame, index);
            Frames[size_t(frame)].Ctes[size_t(index)].Frame = body;
            k = close + 1;
            // SEARCH … SET …, CYCLE … SET … USING …
            while (k < e && !Punct(k, u',') && !Word(k, {"SELECT", "VALUES", "TABLE", "INSERT", "UPDATE", "DELETE", "MERGE"})
                   && !Punct(k, u'('))
                ++k;
            if (!Punct(k, u','))
                break;
            ++k;
        }
        return k;
    }

    // An alias after an item: [AS] name [(columns)]; the index after it.
    size_t ReadAlias(size_t k, size_t e, TItem &item)
    {
        if (Word(k, {"AS"}) && IsAnyName(k + 1))
            ++k;
        else if (!IsName(k))
            return k;
        item.Alias = NameAt(k++);
        if (Punct(k, u'(')) {
            const size_t close = Close(k, e);
            for (size_t i = k + 1; i < close; ++i)
                if (IsAnyName(i) && (i == k + 1 || Punct(i - 1, u',')))
                    item.AliasColumns << NameAt(i);
            k = close + 1;
        }
        return k;
    }

    // The tokens [k, e) of one level: `top` at the level's own parentheses (set operations
    // begin a new arm there, the output list is read there), `items` when the first token is
    // where a FROM item stands (a parenthesised join).
    void ReadLevel(size_t k, size_t e, int &block, bool top, bool items)
    {
        const TNest nest(FDepth);
        if (FDepth > kMostNesting)
            return; // parentheses nested deeper than any statement a person writes
        bool fromList = false;   // a "," begins another FROM item
        bool itemNext = items;   // the next token begins a FROM item
        bool lateral = false;
        bool outputs = false;    // inside the level's SELECT or RETURNING list
        size_t outputStart = 0;
        auto endOutput = [&](size_t at) {
            if (outputs && at > outputStart)
                Blocks[size_t(block)].Outputs.push_back(ReadOutput(outputStart, at));
            outputs = false;
        };
        const size_t levelStart = k;
        while (k < e) {
            if (Punct(k, u'(')) {
                const size_t close = Close(k, e);
                const qsizetype cb = T[k].End(), ce = CharAt(close, S.size());
                if (StartsQuery(k + 1, close)) {
                    const int frame = ReadFrame(k + 1, close, cb, ce, block, itemNext && !lateral, -1, -1);
                    FrameAt[k] = frame;
                    if (top && k == levelStart)
                        Blocks[size_t(block)].FirstFrame = frame;
                    k = close + 1;
                    if (itemNext) {
                        TItem item;
                        item.Kind = TItem::TKind::Subquery;
                        item.Frame = frame;
                        k = ReadAlias(k, e, item);
                        Blocks[size_t(block)].Items.push_back(item);
                        itemNext = lateral = false;
                    }
                    continue;
                }
                // A join in parentheses, or parentheses of an expression.
                const bool group = itemNext;
                if (close > k + 1)
                    ReadLevel(k + 1, close, block, false, group);
                k = close + 1;
                if (group) {
                    TItem item;
                    item.Kind = TItem::TKind::Join;
                    k = ReadAlias(k, e, item);
                    if (!item.Alias.isEmpty())
                        Blocks[size_t(block)].Items.push_back(item);
                    itemNext = lateral = false;
                }
                continue;
            }
            if (itemNext) {
                if (Word(k, {"ONLY"})) {
                    ++k;
                    continue;
                }
                if (Word(k, {"LATERAL"})) {
                    lateral = true;
                    ++k;
                    continue;
                }
                itemNext = false;
                if (IsName(k)) {
                    k = ReadItem(k, e, block);
                    lateral = false;
                    continue;
                }
            }
            if (top && Word(k, {"UNION", "INTERSECT", "EXCEPT"})) {
                endOutput(k);
                Blocks[size_t(block)].End = T[k].FStart;
                const int frame = Blocks[size_t(block)].Frame;
                block = NewBlock(frame, T[k].End());
                fromList = itemNext = false;
                ++k;
                while (Word(k, {"ALL", "DISTINCT"}))
                    ++k;
                continue;
            }
            if (Word(k, {"SELECT"})) {
                ++k;
                if (top && !outputs) {
                    if (Word(k, {"ALL"}))
                        ++k;
                    else if (Word(k, {"DISTINCT"})) {
                        ++k;
                        if (Word(k, {"ON"}) && Punct(k + 1, u'('))
                            k = Close(k + 1, e) + 1;
                    }
                    outputs = true;
                    outputStart = k;
                    Blocks[size_t(block)].HasOutputs = true;
                    Blocks[size_t(block)].Outputs.clear();
                }
                continue;
            }
            if (Word(k, {"RETURNING"})) {
                endOutput(k);
                ++k;
                if (top) {
                    outputs = true;
                    outputStart = k;
                    Blocks[size_t(block)].HasOutputs = true;
                    Blocks[size_t(block)].Outputs.clear();
                }
                continue;
            }
            if (top && k == levelStart && Word(k, {"VALUES"}) && Punct(k + 1, u'(')) {
                const size_t close = Close(k + 1, e);
                int columns = 1, depth = 0;
                for (size_t i = k + 2; i < close; ++i) {
                    if (Punct(i, u'(') || Punct(i, u'['))
                        ++depth;
                    else if (Punct(i, u')') || Punct(i, u']'))
                        --depth;
                    else if (depth == 0 && Punct(i, u','))
                        ++columns;
                }
                Blocks[size_t(block)].ValuesColumns = columns;
                ++k;
                continue;
            }
            if (top && k == levelStart && Word(k, {"TABLE"}) && IsName(k + 1)) {
                TOutput star;
                star.Star = true;
                Blocks[size_t(block)].Outputs.push_back(star);
                Blocks[size_t(block)].HasOutputs = true;
                k = ReadItem(k + 1, e, block);
                continue;
            }
            if (Word(k, {"FROM"})) {
                endOutput(k);
                fromList = itemNext = true;
                ++k;
                continue;
            }
            if (Word(k, {"JOIN"})) {
                itemNext = true;
                ++k;
                continue;
            }
            if (Word(k, {"INTO"})) {
                endOutput(k);
                itemNext = true;
                fromList = false;
                ++k;
                continue;
            }
            if (Word(k, {"UPDATE"})) {
                // UPDATE t, but not FOR [NO KEY] UPDATE or ON CONFLICT … DO UPDATE.
                if (!(k > 0 && Word(k - 1, {"FOR", "KEY", "DO"})))
                    itemNext = true;
                ++k;
                continue;
            }
            if (Word(k, {"USING"}) && !Punct(k + 1, u'(')) {
                // DELETE … USING a, b and MERGE … USING s (JOIN … USING (columns) is no item).
                fromList = itemNext = true;
                ++k;
                continue;
            }
            if (Punct(k, u',')) {
                if (top && outputs) {
                    endOutput(k);
                    outputs = true;
                    outputStart = k + 1;
                } else if (fromList) {
                    itemNext = true;
                }
                ++k;
                continue;
            }
            if (WordIn(S, T[k], kClauseEnd)) {
                endOutput(k);
                fromList = false;
            }
            ++k;
        }
        endOutput(e);
    }

    // A FROM item that begins with a name at k: a table (possibly qualified) or a function; its
    // alias. The index after it.
    size_t ReadItem(size_t k, size_t e, int block)
    {
        size_t last = k;
        while (Punct(last + 1, u'.') && last + 2 < e && IsAnyName(last + 2))
            last += 2;
        // A name followed by a dot and nothing more is the item being typed (FROM s.), not an
        // item: its schema must not be taken for a table name a qualifier resolves to.
        if (Punct(last + 1, u'.'))
            return last + 2;
        TItem item;
        size_t a = last + 1;
        if (Punct(a, u'(')) {
            // A function: its arguments may hold subqueries, which see this level.
            const size_t close = Close(a, e);
            if (close > a + 1)
                ReadLevel(a + 1, close, block, false, false);
            item.Kind = TItem::TKind::Function;
            item.Name = NameAt(last);
            a = close + 1;
            if (Word(a, {"WITH"}) && Word(a + 1, {"ORDINALITY"}))
                a += 2;
        } else {
            item.Object = TextOf(k, last);
            item.Name = NameAt(last);
            item.OnePart = last == k;
            if (IsStar(a))
                ++a;
        }
        a = ReadAlias(a, e, item);
        Blocks[size_t(block)].Items.push_back(item);
        return a;
    }

    // The output name of the SELECT list's expression [a, z), as the server names it.
    TOutput ReadOutput(size_t a, size_t z) const
    {
        TOutput o;
        if (z - a >= 2 && Word(z - 2, {"AS"}) && IsAnyName(z - 1)) {
            o.Name = NameAt(z - 1);
            z -= 2;
        } else if (z - a >= 2 && IsBareLabel(a, z)) {
            o.Name = NameAt(z - 1);
            z -= 1;
        }
        // A chain of names, possibly ending in "*".
        size_t k = a;
        QStringList parts;
        bool star = false;
        while (k < z) {
            if (IsStar(k) && k + 1 == z) {
                star = true;
                ++k;
                break;
            }
            if (!IsAnyName(k))
                break;
            parts << NameAt(k++);
            if (k < z && Punct(k, u'.') && k + 1 < z) {
                ++k;
                continue;
            }
            break;
        }
        if (k == z && star) {
            o.Star = o.Name.isEmpty();
            o.Qualifier = parts.value(parts.size() - 1);
            return o;
        }
        if (k == z && !parts.isEmpty() && !(parts.size() == 1 && Word(a, {"NULL", "TRUE", "FALSE"}))) {
            o.Ref = parts.last();
            o.Qualifier = parts.size() >= 2 ? parts.at(parts.size() - 2) : QString();
            if (o.Name.isEmpty())
                o.Name = o.Ref;
            return o;
        }
        if (!o.Name.isEmpty())
            return o;
        o.Name = FigureName(a, z);
        return o;
    }

    // Whether the last token of [a, z) is a label written without AS.
    bool IsBareLabel(size_t a, size_t z) const
    {
        const size_t l = z - 1;
        if (T[l].FKind == SqlTokenKind::Word) {
            if (WordIn(S, T[l], {"END", "NULL", "TRUE", "FALSE", "AND", "OR", "NOT", "IS", "ISNULL", "NOTNULL", "DAY",
                                  "HOUR", "MINUTE", "MONTH", "SECOND", "YEAR", "ZONE", "PRECISION", "VARYING",
                                  "DISTINCT", "ALL"}))
                return false;
        } else if (T[l].FKind != SqlTokenKind::QuotedName || T[l].FOpen) {
            return false;
        }
        const size_t p = l - 1;
        if (p < a)
            return false;
        switch (T[p].FKind) {
        case SqlTokenKind::String:
        case SqlTokenKind::Number:
        case SqlTokenKind::QuotedName:
        case SqlTokenKind::Param:
            return true;
        case SqlTokenKind::Punct:
            return Punct(p, u')') || Punct(p, u']');
        case SqlTokenKind::Word:
            return !WordIn(S, T[p], {"COLLATE", "IS", "NOT", "AND", "OR", "LIKE", "ILIKE", "IN", "SIMILAR", "TO",
                                     "BETWEEN", "ESCAPE", "OPERATOR", "AT", "DOUBLE", "CHARACTER", "CHAR",
                                     "NATIONAL", "TIME", "TIMESTAMP", "INTERVAL", "BIT", "VARYING", "WITH",
                                     "WITHOUT", "CASE", "WHEN", "THEN", "ELSE", "DISTINCT", "ALL", "ANY", "SOME",
                                     "ARRAY", "ROW", "EXISTS"});
        default:
            return false;
        }
    }

    // The name the server gives an expression that is no plain column reference.
    QString FigureName(size_t a, size_t z) const
    {
        static const QString unnamed = QStringLiteral("?column?");
        if (a >= z)
            return unnamed;
        // A chain of names: its last part.
        {
            size_t k = a;
            while (IsAnyName(k) && k + 1 < z && Punct(k + 1, u'.'))
                k += 2;
            if (k + 1 == z && IsAnyName(k)) {
                if (Word(k, {"NULL"}))
                    return unnamed;
                if (Word(k, {"TRUE", "FALSE"}))
                    return QStringLiteral("bool");
                return NameAt(k);
            }
        }
        // A cast is the expression's own node when one operand alone stands before its "::"
        // (it binds tighter than every other operator): the name of what is cast when that has
        // one, else the type's.
        size_t cast = z;
        for (size_t k = a; k < z; ++k) {
            if (Punct(k, u'(') || Punct(k, u'[')) {
                k = Close(k, z);
                continue;
            }
            const SqlToken &t = T[k];
            if (t.FKind == SqlTokenKind::Operator) {
                if (QStringView(S).mid(t.FStart, t.FLength) != u"::") {
                    cast = z;
                    break;
                }
                cast = k;
            } else if ((t.FKind == SqlTokenKind::Word
                        && WordIn(S, t, {"AND", "OR", "NOT", "IS", "ISNULL", "NOTNULL", "LIKE", "ILIKE", "SIMILAR",
                                         "BETWEEN", "IN", "COLLATE", "AT", "OVERLAPS", "CASE"}))
                       || (t.FKind == SqlTokenKind::Punct && !Punct(k, u'.'))) {
                cast = z;
                break;
            }
        }
        if (cast < z && cast > a) {
            const QString inner = FigureName(a, cast);
            if (inner != unnamed)
                return inner;
            return IsAnyName(cast + 1) ? TypeName(NameAt(cast + 1)) : unnamed;
        }
        if (Word(a, {"CASE"}))
            return QStringLiteral("case");
        if (Word(a, {"ARRAY"}))
            return QStringLiteral("array");
        if (Punct(a, u'(')) {
            const size_t close = Close(a, z);
            if (close + 1 != z)
                return unnamed;
            const auto f = FrameAt.find(a);
            if (f == FrameAt.end())
                return FigureName(a + 1, close);
            const TBlock &first = Blocks[size_t(Frames[size_t(f->second)].Blocks.front())];
            return !first.Outputs.empty() && !first.Outputs.front().Star ? first.Outputs.front().Name : unnamed;
        }
        // A function call, possibly qualified: its own name.
        size_t k = a;
        while (IsAnyName(k) && Punct(k + 1, u'.'))
            k += 2;
        if (IsAnyName(k) && Punct(k + 1, u'(') && Close(k + 1, z) + 1 == z) {
            if (k == a && Word(k, {"CAST"})) {
                const size_t close = Close(k + 1, z);
                for (size_t i = k + 2; i < close; ++i)
                    if (Word(i, {"AS"}) && IsAnyName(i + 1))
                        return TypeName(NameAt(i + 1));
            }
            return NameAt(k);
        }
        return unnamed;
    }

    // A type's name as the server names a cast to it (the SQL spellings of the built-in types
    // become their catalog names).
    static QString TypeName(const QString &written)
    {
        static const QHash<QString, QString> names{
            {QStringLiteral("int"), QStringLiteral("int4")},       {QStringLiteral("integer"), QStringLiteral("int4")},
            {QStringLiteral("smallint"), QStringLiteral("int2")},  {QStringLiteral("bigint"), QStringLiteral("int8")},
            {QStringLiteral("real"), QStringLiteral("float4")},    {QStringLiteral("float"), QStringLiteral("float8")},
            {QStringLiteral("double"), QStringLiteral("float8")},  {QStringLiteral("boolean"), QStringLiteral("bool")},
            {QStringLiteral("decimal"), QStringLiteral("numeric")}, {QStringLiteral("dec"), QStringLiteral("numeric")},
            {QStringLiteral("char"), QStringLiteral("bpchar")},    {QStringLiteral("character"), QStringLiteral("bpchar")}};
        return names.value(written, written);
    }

    // ---- resolving -------------------------------------------------------------------------

    // The innermost level whose place holds the caret.
    int BlockAt(qsizetype caret) const
    {
        int best = -1;
        for (int b = 0; b < int(Blocks.size()); ++b) {
            const TBlock &x = Blocks[size_t(b)];
            if (x.Begin <= caret && caret <= x.End
                && (best < 0 || x.End - x.Begin <= Blocks[size_t(best)].End - Blocks[size_t(best)].Begin))
                best = b;
        }
        return best;
    }
    int Parent(int block) const { return Frames[size_t(Blocks[size_t(block)].Frame)].ParentBlock; }

    // The FROM item the qualifier names, seen from the level `at`: an alias of the level
    // first, else an item without an alias by its own name; then the levels around it (a
    // FROM subquery without LATERAL and a CTE body do not see the FROM items of the level
    // they stand in, but those of the levels around that).
    std::optional<TAssistSource> FromItemNamed(int at, const QString &qualifier, int depth) const
    {
        bool seen = true;
        for (int b = at; b >= 0;) {
            if (seen) {
                for (const TItem &item : Blocks[size_t(b)].Items)
                    if (!item.Alias.isEmpty() && item.Alias == qualifier)
                        return SourceOfItem(item, b, depth);
                for (const TItem &item : Blocks[size_t(b)].Items)
                    if (item.Alias.isEmpty() && item.Kind != TItem::TKind::Join && item.Name == qualifier)
                        return SourceOfItem(item, b, depth);
            }
            const TFrame &f = Frames[size_t(Blocks[size_t(b)].Frame)];
            seen = !f.HidesParent;
            b = f.ParentBlock;
        }
        return std::nullopt;
    }

    // The CTE of that name that the level `at` sees: the WITH lists of its own query and the
    // queries around it, nearest first; inside a CTE's body only the CTEs before it in its
    // list (all of them under RECURSIVE). Frame and index, or -1.
    std::pair<int, int> VisibleCte(int at, const QString &name) const
    {
        int frame = Blocks[size_t(at)].Frame;
        int limit = INT_MAX;
        while (frame >= 0) {
            const TFrame &f = Frames[size_t(frame)];
            const int n = std::min<int>(limit, int(f.Ctes.size()));
            for (int i = 0; i < n; ++i)
                if (f.Ctes[size_t(i)].Name == name)
                    return {frame, i};
            if (f.CteOwner >= 0) {
                limit = Frames[size_t(f.CteOwner)].Recursive ? INT_MAX : f.CteIndex;
                frame = f.CteOwner;
            } else {
                limit = INT_MAX;
                frame = f.ParentBlock >= 0 ? Blocks[size_t(f.ParentBlock)].Frame : -1;
            }
        }
        return {-1, -1};
    }

    static TAssistSource Unknown()
    {
        TAssistSource s;
        s.Kind = TAssistSource::TKind::Unknown;
        return s;
    }

    TAssistSource SourceOfItem(const TItem &item, int block, int depth) const
    {
        if (depth > kMostDepth)
            return Unknown();
        TAssistSource s;
        switch (item.Kind) {
        case TItem::TKind::Relation: {
            const std::pair<int, int> cte = item.OnePart ? VisibleCte(block, item.Name) : std::pair<int, int>{-1, -1};
            if (cte.first >= 0) {
                s = SourceOfCte(cte.first, cte.second, depth + 1);
            } else {
                s.Kind = TAssistSource::TKind::Relation;
                s.Relation = item.Object;
            }
            break;
        }
        case TItem::TKind::Subquery:
            s = SourceOfFrame(item.Frame, depth + 1);
            break;
        case TItem::TKind::Function:
        case TItem::TKind::Join:
            // Columns that only the catalog of functions could tell: none, unless the alias
            // names them (a function of one column is named by its alias or its own name).
            s = Unknown();
            if (!item.AliasColumns.isEmpty()) {
                s.Kind = TAssistSource::TKind::Derived;
                for (const QString &c : item.AliasColumns)
                    s.Columns.push_back({c, QString(), {}});
                return s;
            }
            return s;
        }
        return Renamed(std::move(s), item.AliasColumns);
    }

    // A source whose first columns take the names of a column list.
    static TAssistSource Renamed(TAssistSource s, const QStringList &names)
    {
        if (names.isEmpty() || s.Kind == TAssistSource::TKind::Unknown)
            return s;
        QStringList all = names;
        for (qsizetype i = names.size(); i < s.Renames.size(); ++i)
            all << s.Renames.at(i);
        s.Renames = all;
        return s;
    }

    TAssistSource SourceOfCte(int frame, int index, int depth) const
    {
        const TCte &cte = Frames[size_t(frame)].Ctes[size_t(index)];
        if (cte.Frame < 0)
            return Unknown();
        return Renamed(SourceOfFrame(cte.Frame, depth + 1), cte.Columns);
    }

    // The output columns of a query: those of its first arm.
    TAssistSource SourceOfFrame(int frame, int depth) const
    {
        if (depth > kMostDepth || frame < 0)
            return Unknown();
        const int first = Frames[size_t(frame)].Blocks.front();
        const TBlock &b = Blocks[size_t(first)];
        TAssistSource s;
        s.Kind = TAssistSource::TKind::Derived;
        if (b.ValuesColumns > 0) {
            for (int i = 1; i <= b.ValuesColumns; ++i)
                s.Columns.push_back({QStringLiteral("column%1").arg(i), QString(), {}});
            return s;
        }
        if (!b.HasOutputs)
            return b.FirstFrame >= 0 ? SourceOfFrame(b.FirstFrame, depth + 1) : Unknown();
        for (const TOutput &o : b.Outputs) {
            TAssistSource::TColumn c;
            if (o.Star) {
                if (!o.Qualifier.isEmpty()) {
                    if (std::optional<TAssistSource> from = FromItemNamed(first, o.Qualifier, depth + 1))
                        c.From.push_back(*from);
                    else
                        c.From.push_back(Unknown());
                } else {
                    for (const TItem &item : b.Items)
                        c.From.push_back(SourceOfItem(item, first, depth + 1));
                }
            } else {
                c.Name = o.Name;
                c.Ref = o.Ref;
                if (!o.Ref.isEmpty()) {
                    if (!o.Qualifier.isEmpty()) {
                        if (std::optional<TAssistSource> from = FromItemNamed(first, o.Qualifier, depth + 1))
                            c.From.push_back(*from);
                    } else {
                        for (const TItem &item : b.Items)
                            c.From.push_back(SourceOfItem(item, first, depth + 1));
                    }
                }
            }
            s.Columns.push_back(std::move(c));
        }
        return s;
    }

    const QString &S;
    const TNameLength &L;
    std::vector<SqlToken> T; // the statement's tokens, comments left out
    size_t N = 0;
    std::vector<TFrame> Frames;
    std::vector<TBlock> Blocks;
    std::vector<size_t> Match;               // the closing bracket of each opening one
    std::unordered_map<size_t, int> FrameAt; // the "(" of a query in an expression: its frame
    int FDepth = 0;                          // parentheses being read
};

} // namespace

TAssistSource ResolveQualifier(const QString &Text, qsizetype Caret, const QString &Qualifier, const TNameLength &Length)
{
    if (Caret < 0 || Caret > Text.size())
        Caret = Text.size();
    TScopeReader reader(Text, Length);
    if (!reader.Read(Caret))
        return {};
    return reader.Resolve(Caret, Qualifier);
}

} // namespace kdassist

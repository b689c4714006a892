// The one reader of query scopes (see kdsqlscope.h).
#include "core/kdsqlscope.h"

#include "core/kdsqltoken.h"
#include "core/kdsub_text.h"
#include "platform/db/dbsqllex.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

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


// The words that join FROM items.
constexpr std::initializer_list<const char *> kJoinWords = {"LEFT", "RIGHT", "FULL", "INNER", "OUTER", "CROSS",
                                                            "NATURAL", "JOIN"};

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
    TScopeReader(const QString &text, const TNameLength &length, TSqlScopes &scopes)
        : S(text), L(length), Frames(scopes.Frames), Blocks(scopes.Blocks), Out(scopes)
    {
    }

    // Reads the statement around the caret.
    void Read(qsizetype caret)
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
        FEnd = end;
        Out.Begin = begin;
        Out.End = end;
        MatchBrackets();
        ReadFrame(0, N, begin, end, -1, false, -1, -1);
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
        TScopeBlock b;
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
        TScopeFrame f;
        f.ParentBlock = parentBlock;
        f.HidesParent = hides;
        f.CteOwner = cteOwner;
        f.CteIndex = cteIndex;
        Frames.push_back(f);
        const int frame = int(Frames.size()) - 1;
        int block = NewBlock(frame, cb);
        const TNest nest(FDepth);
        const int parens = std::exchange(FParens, 0);
        const bool target = std::exchange(FTargetNext, false);
        if (FDepth <= kMostNesting) {
            if (Word(k, {"WITH"}))
                k = ReadWith(k + 1, e, frame, block);
            ReadLevel(k, e, block, true, false);
        }
        FParens = parens;
        FTargetNext = target;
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
            TScopeCte cte;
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
    size_t ReadAlias(size_t k, size_t e, TScopeItem &item)
    {
        if (Word(k, {"AS"}) && IsAnyName(k + 1))
            ++k;
        else if (!IsName(k))
            return k;
        item.AliasWritten = S.mid(T[k].FStart, T[k].FLength);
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

    // What the reading of one level keeps from token to token.
    struct TLevel {
        int &Block;              // the arm being read (a set operation begins another)
        bool Top;                // at the level's own parentheses
        size_t Start;            // the level's first token
        bool FromList;           // a "," begins another FROM item
        bool ItemNext;           // the next token begins a FROM item
        bool Lateral = false;
        bool Outputs = false;    // inside the level's SELECT or RETURNING list
        size_t OutputStart = 0;
        QStringList JoinWords;   // the join words read since the last FROM item
        int LastItem = -1;       // the last FROM item read at this level (its index)
        int OnItem = -1;         // the FROM item whose ON condition is being read
    };

    // The tokens [k, e) of one level: `top` at the level's own parentheses (set operations
    // begin a new arm there, the output list is read there), `items` when the first token is
    // where a FROM item stands (a parenthesised join). Each token is read by the first of
    // the readers below that takes it; a token none takes is part of an expression.
    void ReadLevel(size_t k, size_t e, int &block, bool top, bool items)
    {
        const TNest nest(FDepth);
        if (FDepth > kMostNesting)
            return; // parentheses nested deeper than any statement a person writes
        TLevel l{block, top, k, items, items};
        while (k < e) {
            if (Punct(k, u'(')) {
                k = ReadParenthesis(l, k, e);
                continue;
            }
            if (l.ItemNext) {
                if (const std::optional<size_t> next = ReadItemStart(l, k, e)) {
                    k = *next;
                    continue;
                }
            }
            if (const std::optional<size_t> next = ReadQueryWord(l, k, e)) {
                k = *next;
                continue;
            }
            if (const std::optional<size_t> next = ReadFromWord(l, k, e)) {
                k = *next;
                continue;
            }
            if (WordIn(S, T[k], kClauseEnd)) {
                EndOutput(l, k);
                EndOn(l, k);
                l.FromList = false;
            } else if (l.OnItem >= 0 && Word(k, {"WHEN"})) {
                EndOn(l, k); // a MERGE's ON ends at its first WHEN
            }
            ++k;
        }
        EndOutput(l, e);
        EndOn(l, e);
    }

    // The output list being read ends before the token at.
    void EndOutput(TLevel &l, size_t at)
    {
        if (l.Outputs && at > l.OutputStart)
            Blocks[size_t(l.Block)].Outputs.push_back(ReadOutput(l.OutputStart, at));
        l.Outputs = false;
    }

    // The ON condition being read ends before the token at.
    void EndOn(TLevel &l, size_t at)
    {
        if (l.OnItem >= 0)
            Blocks[size_t(l.Block)].Items[size_t(l.OnItem)].OnEnd = at > 0 ? T[at - 1].End() : 0;
        l.OnItem = -1;
    }

    // The item just pushed (when one was) takes the join words read before it.
    void Took(TLevel &l, size_t before)
    {
        std::vector<TScopeItem> &list = Blocks[size_t(l.Block)].Items;
        if (list.size() <= before)
            return;
        list.back().JoinWord = l.JoinWords.join(u' ');
        l.JoinWords.clear();
        l.LastItem = int(list.size()) - 1;
    }

    // The level's output list begins at k (SELECT's or RETURNING's).
    void BeginOutputs(TLevel &l, size_t k)
    {
        l.Outputs = true;
        l.OutputStart = k;
        Blocks[size_t(l.Block)].HasOutputs = true;
        Blocks[size_t(l.Block)].Outputs.clear();
    }

    // The parentheses opening at k: a query of its own, a join in parentheses, or parentheses
    // of an expression; the index after them (and after the item's alias).
    size_t ReadParenthesis(TLevel &l, size_t k, size_t e)
    {
        const size_t close = Close(k, e);
        const qsizetype cb = T[k].End(), ce = CharAt(close, S.size());
        const size_t open = k;
        if (StartsQuery(k + 1, close)) {
            const int frame = ReadFrame(k + 1, close, cb, ce, l.Block, l.ItemNext && !l.Lateral, -1, -1);
            FrameAt[k] = frame;
            if (l.Top && k == l.Start)
                Blocks[size_t(l.Block)].FirstFrame = frame;
            k = close + 1;
            if (l.ItemNext) {
                k = ParenthesisedItem(TScopeItem::TKind::Subquery, frame, open, close, k, e, l.Block);
                Took(l, Blocks[size_t(l.Block)].Items.size() - 1);
                l.ItemNext = l.Lateral = false;
            }
            return k;
        }
        const bool group = l.ItemNext;
        if (close > k + 1) {
            ++FParens;
            ReadLevel(k + 1, close, l.Block, false, group);
            --FParens;
        }
        k = close + 1;
        if (group) {
            k = ParenthesisedItem(TScopeItem::TKind::Join, -1, open, close, k, e, l.Block);
            Took(l, Blocks[size_t(l.Block)].Items.size() - 1);
            l.ItemNext = l.Lateral = false;
        }
        return k;
    }

    // Where a FROM item stands: ONLY, LATERAL or the item's name; the index after what was
    // read, or nothing when the token is no item (the level reads it on).
    std::optional<size_t> ReadItemStart(TLevel &l, size_t k, size_t e)
    {
        if (Word(k, {"ONLY"}))
            return k + 1;
        if (Word(k, {"LATERAL"})) {
            l.Lateral = true;
            return k + 1;
        }
        l.ItemNext = false;
        if (!IsName(k))
            return std::nullopt;
        const size_t before = Blocks[size_t(l.Block)].Items.size();
        k = ReadItem(k, e, l.Block);
        Took(l, before);
        l.Lateral = false;
        return k;
    }

    // The words that shape the level's query: a set operation, SELECT, RETURNING, VALUES,
    // TABLE and INSERT INTO; the index after what was read, or nothing for another token.
    std::optional<size_t> ReadQueryWord(TLevel &l, size_t k, size_t e)
    {
        if (l.Top && Word(k, {"UNION", "INTERSECT", "EXCEPT"})) {
            EndOutput(l, k);
            EndOn(l, k);
            Blocks[size_t(l.Block)].End = T[k].FStart;
            const int frame = Blocks[size_t(l.Block)].Frame;
            l.Block = NewBlock(frame, T[k].End());
            l.FromList = l.ItemNext = false;
            l.LastItem = -1;
            ++k;
            while (Word(k, {"ALL", "DISTINCT"}))
                ++k;
            return k;
        }
        if (Word(k, {"SELECT"})) {
            ++k;
            if (l.Top && !l.Outputs) {
                if (Word(k, {"ALL"}))
                    ++k;
                else if (Word(k, {"DISTINCT"})) {
                    ++k;
                    if (Word(k, {"ON"}) && Punct(k + 1, u'('))
                        k = Close(k + 1, e) + 1;
                }
                BeginOutputs(l, k);
            }
            return k;
        }
        if (Word(k, {"RETURNING"})) {
            EndOutput(l, k);
            EndOn(l, k);
            TScopeBlock &here = Blocks[size_t(l.Block)];
            if (here.ExcludedBegin >= 0 && here.ExcludedEnd < 0)
                here.ExcludedEnd = T[k].FStart;
            ++k;
            if (l.Top)
                BeginOutputs(l, k);
            return k;
        }
        if (l.Top && k == l.Start && Word(k, {"VALUES"}) && Punct(k + 1, u'(')) {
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
            Blocks[size_t(l.Block)].ValuesColumns = columns;
            return k + 1;
        }
        if (l.Top && k == l.Start && Word(k, {"TABLE"}) && IsName(k + 1)) {
            TScopeOutput star;
            star.Star = true;
            Blocks[size_t(l.Block)].Outputs.push_back(star);
            Blocks[size_t(l.Block)].HasOutputs = true;
            const size_t before = Blocks[size_t(l.Block)].Items.size();
            k = ReadItem(k + 1, e, l.Block);
            Took(l, before);
            return k;
        }
        if (Word(k, {"INSERT"}) && Word(k + 1, {"INTO"})) {
            EndOutput(l, k);
            k = ReadInsert(k + 2, e, l.Block);
            l.LastItem = -1;
            return k;
        }
        return std::nullopt;
    }

    // The words around the level's FROM items: FROM, the join words, ON, INTO, UPDATE, USING
    // and the comma; the index after what was read, or nothing for another token.
    std::optional<size_t> ReadFromWord(TLevel &l, size_t k, size_t e)
    {
        if (Word(k, {"FROM"})) {
            EndOutput(l, k);
            EndOn(l, k);
            // DELETE FROM t: the table the statement writes.
            FTargetNext = k > 0 && Word(k - 1, {"DELETE"});
            l.FromList = l.ItemNext = true;
            l.JoinWords.clear();
            return k + 1;
        }
        if (l.FromList && Word(k, kJoinWords)) {
            EndOn(l, k);
            l.JoinWords << S.mid(T[k].FStart, T[k].FLength).toUpper();
            if (Word(k, {"JOIN"}))
                l.ItemNext = true;
            return k + 1;
        }
        if (Word(k, {"JOIN"})) {
            l.ItemNext = true;
            return k + 1;
        }
        if (Word(k, {"ON"}) && Word(k + 1, {"CONFLICT"})) {
            EndOn(l, k);
            l.FromList = false;
            return k + 2;
        }
        if (Word(k, {"ON"}) && l.LastItem >= 0) {
            // The ON condition of the last FROM item: up to the next join, item or clause.
            EndOn(l, k);
            l.OnItem = l.LastItem;
            Blocks[size_t(l.Block)].Items[size_t(l.OnItem)].OnBegin = CharAt(k + 1, FEnd);
            Blocks[size_t(l.Block)].Items[size_t(l.OnItem)].OnEnd = CharAt(k + 1, FEnd);
            return k + 1;
        }
        if (Word(k, {"INTO"})) {
            // SELECT … INTO t and MERGE INTO t: the table the statement writes.
            EndOutput(l, k);
            l.ItemNext = FTargetNext = true;
            l.FromList = false;
            return k + 1;
        }
        if (Word(k, {"UPDATE"})) {
            // UPDATE t, but not FOR [NO KEY] UPDATE, ON CONFLICT … DO UPDATE or a MERGE's
            // THEN UPDATE.
            if (!(k > 0 && Word(k - 1, {"FOR", "KEY", "DO", "THEN"})))
                l.ItemNext = FTargetNext = true;
            else if (l.Top && Word(k - 1, {"DO"}))
                Blocks[size_t(l.Block)].ExcludedBegin = T[k].End(); // ON CONFLICT … DO UPDATE
            return k + 1;
        }
        if (Word(k, {"USING"})) {
            // DELETE … USING a, b and MERGE … USING s or (query) s; JOIN … USING (columns)
            // is no item.
            EndOn(l, k);
            if (Punct(k + 1, u'(') && !StartsQuery(k + 2, Close(k + 1, e))) {
                if (l.LastItem >= 0)
                    Blocks[size_t(l.Block)].Items[size_t(l.LastItem)].Using = true;
            } else {
                l.FromList = l.ItemNext = true;
                l.JoinWords.clear();
            }
            return k + 1;
        }
        if (Punct(k, u',')) {
            if (l.Top && l.Outputs) {
                EndOutput(l, k);
                l.Outputs = true;
                l.OutputStart = k + 1;
            } else if (l.FromList) {
                EndOn(l, k);
                l.ItemNext = true;
                l.JoinWords = QStringList{QStringLiteral(",")};
            }
            return k + 1;
        }
        return std::nullopt;
    }

    // INSERT INTO t [AS alias] [(columns)] [OVERRIDING … VALUE] rows [ON CONFLICT …]
    // [RETURNING …] from the table's name at k: the table is an item of this level, seen by
    // ON CONFLICT and RETURNING; the query of the rows (SELECT, VALUES, WITH, or in
    // parentheses) is a level of its own that does not see it. The index after the rows.
    size_t ReadInsert(size_t k, size_t e, int block)
    {
        if (!IsName(k))
            return k;
        size_t last = k;
        while (Punct(last + 1, u'.') && last + 2 < e && IsAnyName(last + 2))
            last += 2;
        TScopeItem item;
        item.Written = TextOf(k, last);
        item.Name = NameAt(last);
        item.OnePart = last == k;
        item.Target = true;
        size_t a = last + 1;
        if (Word(a, {"AS"}) && IsAnyName(a + 1)) {
            item.AliasWritten = S.mid(T[a + 1].FStart, T[a + 1].FLength);
            item.Alias = NameAt(a + 1);
            a += 2;
        }
        PushItem(block, item);
        if (Punct(a, u'(') && !StartsQuery(a + 1, Close(a, e)))
            a = Close(a, e) + 1; // the column list
        if (Word(a, {"OVERRIDING"}))
            a += 3;
        if (Word(a, {"DEFAULT"}) && Word(a + 1, {"VALUES"}))
            return a + 2;
        // The rows: up to ON CONFLICT or RETURNING of this level.
        size_t z = a;
        while (z < e && !(Word(z, {"ON"}) && Word(z + 1, {"CONFLICT"})) && !Word(z, {"RETURNING"}))
            z = Punct(z, u'(') || Punct(z, u'[') ? Close(z, e) + 1 : z + 1;
        z = std::min(z, e);
        if (a < z)
            Blocks[size_t(block)].Source = ReadFrame(a, z, T[a].FStart, CharAt(z, FEnd), block, true, -1, -1);
        return z;
    }

    // A FROM item written in parentheses from open to close (a subquery of the frame, or a
    // join), with the alias at k; the index after it.
    size_t ParenthesisedItem(TScopeItem::TKind kind, int frame, size_t open, size_t close, size_t k, size_t e, int block)
    {
        TScopeItem item;
        item.Kind = kind;
        item.Frame = frame;
        item.Written = TextOf(open, std::min(close, N - 1));
        k = ReadAlias(k, e, item);
        PushItem(block, item);
        return k;
    }

    void PushItem(int block, TScopeItem &item)
    {
        item.Nested = FParens > 0;
        item.Target = item.Target || std::exchange(FTargetNext, false);
        Blocks[size_t(block)].Items.push_back(item);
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
        if (Punct(last + 1, u'.')) {
            FTargetNext = false;
            return last + 2;
        }
        TScopeItem item;
        item.Written = TextOf(k, last);
        item.Target = std::exchange(FTargetNext, false); // before the arguments' own items
        size_t a = last + 1;
        if (Punct(a, u'(')) {
            // A function: its arguments may hold subqueries, which see this level.
            const size_t close = Close(a, e);
            if (close > a + 1) {
                ++FParens;
                ReadLevel(a + 1, close, block, false, false);
                --FParens;
            }
            item.Kind = TScopeItem::TKind::Function;
            item.Name = NameAt(last);
            a = close + 1;
            if (Word(a, {"WITH"}) && Word(a + 1, {"ORDINALITY"}))
                a += 2;
        } else {
            item.Name = NameAt(last);
            item.OnePart = last == k;
            if (IsStar(a))
                ++a;
        }
        a = ReadAlias(a, e, item);
        PushItem(block, item);
        return a;
    }

    // The output name of the SELECT list's expression [a, z), as the server names it.
    TScopeOutput ReadOutput(size_t a, size_t z) const
    {
        TScopeOutput o;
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
            const TScopeBlock &first = Blocks[size_t(Frames[size_t(f->second)].Blocks.front())];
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

    const QString &S;
    const TNameLength &L;
    std::vector<TScopeFrame> &Frames;
    std::vector<TScopeBlock> &Blocks;
    TSqlScopes &Out;
    std::vector<SqlToken> T; // the statement's tokens, comments left out
    size_t N = 0;
    qsizetype FEnd = 0;                      // the statement's end (characters)
    std::vector<size_t> Match;               // the closing bracket of each opening one
    std::unordered_map<size_t, int> FrameAt; // the "(" of a query in an expression: its frame
    int FDepth = 0;                          // parentheses being read
    int FParens = 0;                         // parentheses of the level being read
    bool FTargetNext = false;                // the next FROM item is the table the statement writes
};

} // namespace

int TSqlScopes::BlockAt(qsizetype Caret) const
{
    int best = -1;
    for (int b = 0; b < int(Blocks.size()); ++b) {
        const TScopeBlock &x = Blocks[size_t(b)];
        if (x.Begin <= Caret && Caret <= x.End
            && (best < 0 || x.End - x.Begin <= Blocks[size_t(best)].End - Blocks[size_t(best)].Begin))
            best = b;
    }
    return best;
}

int TSqlScopes::Parent(int Block) const
{
    return Frames[size_t(Blocks[size_t(Block)].Frame)].ParentBlock;
}

TSqlScopes ReadSqlScopes(const QString &Text, qsizetype Caret, const TNameLength &Length)
{
    if (Caret < 0 || Caret > Text.size())
        Caret = Text.size();
    TSqlScopes scopes;
    TScopeReader reader(Text, Length, scopes);
    reader.Read(Caret);
    return scopes;
}

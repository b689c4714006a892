// What a qualifier `x.` names at a place of SQL text, resolved over the query levels the one
// reader of query scopes reads (kdsqlscope) as the server resolves it.
#include "core/kdassist.h"

#include "core/kdsqlscope.h"

#include <algorithm>
#include <climits>

namespace kdassist {

namespace {

// Derived tables nested deeper than this (or a CTE that names itself) are not followed.
constexpr int kMostDepth = 16;

class TScopeResolver {
public:
    explicit TScopeResolver(const TSqlScopes &scopes) : Sc(scopes) {}

    // What the qualifier (a stored name; empty: the first FROM item without an alias) names at
    // the caret.
    TAssistSource Resolve(qsizetype caret, const QString &qualifier) const
    {
        const int at = Sc.BlockAt(caret);
        if (at < 0)
            return {};
        if (qualifier.isEmpty()) {
            bool seen = true;
            for (int b = at; b >= 0;) {
                if (seen)
                    for (const TScopeItem &item : Sc.Blocks[size_t(b)].Items)
                        if (item.Kind == TScopeItem::TKind::Relation && item.Alias.isEmpty())
                            return SourceOfItem(item, b, 0);
                const TScopeFrame &f = Sc.Frames[size_t(Sc.Blocks[size_t(b)].Frame)];
                seen = !f.HidesParent;
                b = f.ParentBlock;
            }
            return {};
        }
        if (const std::optional<TAssistSource> found = FromItemNamed(at, qualifier, 0, caret))
            return *found;
        // Not a FROM item anywhere: a CTE of that name, whose FROM item may not be written yet.
        const std::pair<int, int> cte = VisibleCte(at, qualifier);
        if (cte.first >= 0)
            return SourceOfCte(cte.first, cte.second, 0);
        return {};
    }

private:
    // ---- resolving -------------------------------------------------------------------------

    // The FROM item the qualifier names, seen from the level `at`: an alias of the level
    // first, else an item without an alias by its own name; then the levels around it (a
    // FROM subquery without LATERAL and a CTE body do not see the FROM items of the level
    // they stand in, but those of the levels around that). With the caret inside the SET or
    // WHERE of an INSERT's ON CONFLICT … DO UPDATE, `excluded` there is the row proposed for
    // insertion: the columns of the table the INSERT writes.
    std::optional<TAssistSource> FromItemNamed(int at, const QString &qualifier, int depth, qsizetype caret = -1) const
    {
        bool seen = true;
        for (int b = at; b >= 0;) {
            if (seen) {
                const TScopeBlock &block = Sc.Blocks[size_t(b)];
                for (const TScopeItem &item : block.Items)
                    if (!item.Alias.isEmpty() && item.Alias == qualifier)
                        return SourceOfItem(item, b, depth);
                for (const TScopeItem &item : block.Items)
                    if (item.Alias.isEmpty() && item.Kind != TScopeItem::TKind::Join && item.Name == qualifier)
                        return SourceOfItem(item, b, depth);
                if (caret >= 0 && block.ExcludedBegin >= 0 && caret >= block.ExcludedBegin
                    && caret <= (block.ExcludedEnd >= 0 ? block.ExcludedEnd : block.End)
                    && qualifier == QLatin1String("excluded"))
                    for (const TScopeItem &item : block.Items)
                        if (item.Target)
                            return SourceOfItem(item, b, depth);
            }
            const TScopeFrame &f = Sc.Frames[size_t(Sc.Blocks[size_t(b)].Frame)];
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
        int frame = Sc.Blocks[size_t(at)].Frame;
        int limit = INT_MAX;
        while (frame >= 0) {
            const TScopeFrame &f = Sc.Frames[size_t(frame)];
            const int n = std::min<int>(limit, int(f.Ctes.size()));
            for (int i = 0; i < n; ++i)
                if (f.Ctes[size_t(i)].Name == name)
                    return {frame, i};
            if (f.CteOwner >= 0) {
                limit = Sc.Frames[size_t(f.CteOwner)].Recursive ? INT_MAX : f.CteIndex;
                frame = f.CteOwner;
            } else {
                limit = INT_MAX;
                frame = f.ParentBlock >= 0 ? Sc.Blocks[size_t(f.ParentBlock)].Frame : -1;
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

    TAssistSource SourceOfItem(const TScopeItem &item, int block, int depth) const
    {
        if (depth > kMostDepth)
            return Unknown();
        TAssistSource s;
        switch (item.Kind) {
        case TScopeItem::TKind::Relation: {
            // A one-part name may name a CTE, but never the table a statement writes: the
            // server takes INSERT INTO t, UPDATE t, DELETE FROM t and MERGE INTO t for a table
            // of the search path even where a CTE t is in scope.
            const std::pair<int, int> cte =
                item.OnePart && !item.Target ? VisibleCte(block, item.Name) : std::pair<int, int>{-1, -1};
            if (cte.first >= 0) {
                s = SourceOfCte(cte.first, cte.second, depth + 1);
            } else {
                s.Kind = TAssistSource::TKind::Relation;
                s.Relation = item.Written;
            }
            break;
        }
        case TScopeItem::TKind::Subquery:
            s = SourceOfFrame(item.Frame, depth + 1);
            break;
        case TScopeItem::TKind::Function:
        case TScopeItem::TKind::Join:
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
        const TScopeCte &cte = Sc.Frames[size_t(frame)].Ctes[size_t(index)];
        if (cte.Frame < 0)
            return Unknown();
        return Renamed(SourceOfFrame(cte.Frame, depth + 1), cte.Columns);
    }

    // The output columns of a query: those of its first arm.
    TAssistSource SourceOfFrame(int frame, int depth) const
    {
        if (depth > kMostDepth || frame < 0)
            return Unknown();
        const int first = Sc.Frames[size_t(frame)].Blocks.front();
        const TScopeBlock &b = Sc.Blocks[size_t(first)];
        TAssistSource s;
        s.Kind = TAssistSource::TKind::Derived;
        if (b.ValuesColumns > 0) {
            for (int i = 1; i <= b.ValuesColumns; ++i)
                s.Columns.push_back({QStringLiteral("column%1").arg(i), QString(), {}});
            return s;
        }
        if (!b.HasOutputs)
            return b.FirstFrame >= 0 ? SourceOfFrame(b.FirstFrame, depth + 1) : Unknown();
        for (const TScopeOutput &o : b.Outputs) {
            TAssistSource::TColumn c;
            if (o.Star) {
                if (!o.Qualifier.isEmpty()) {
                    if (std::optional<TAssistSource> from = FromItemNamed(first, o.Qualifier, depth + 1))
                        c.From.push_back(*from);
                    else
                        c.From.push_back(Unknown());
                } else {
                    for (const TScopeItem &item : b.Items)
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
                        for (const TScopeItem &item : b.Items)
                            c.From.push_back(SourceOfItem(item, first, depth + 1));
                    }
                }
            }
            s.Columns.push_back(std::move(c));
        }
        return s;
    }

    const TSqlScopes &Sc;
};

} // namespace

TAssistSource ResolveQualifier(const QString &Text, qsizetype Caret, const QString &Qualifier, const TNameLength &Length)
{
    if (Caret < 0 || Caret > Text.size())
        Caret = Text.size();
    const TSqlScopes scopes = ReadSqlScopes(Text, Caret, Length);
    return TScopeResolver(scopes).Resolve(Caret, Qualifier);
}

} // namespace kdassist

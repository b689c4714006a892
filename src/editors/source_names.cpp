#include "editors/source_names.h"

#include "platform/db/dbsqllex.h"

#include <QStringList>
#include <algorithm>
#include <vector>

namespace {

using db::SqlToken;
using db::SqlTokenKind;

// Where a kind's object stands beside a table in its statements.
enum class TTableWord { None, On, To };

// The words of one kind: after CREATE, ALTER, DROP and COMMENT ON, and after GRANT … ON.
struct TKindWords {
    int Codes[3];
    const char *Words[5];
    const char *GrantWords[4];
    // GRANT … ON name without a kind word names one (a relation).
    bool GrantBare;
    TTableWord Table;
};

const TKindWords kKinds[] = {
    {{45}, {"TABLE"}, {"TABLE"}, true, TTableWord::None},
    {{46}, {"INDEX"}, {}, false, TTableWord::On},
    {{47}, {"VIEW"}, {"TABLE"}, true, TTableWord::None},
    {{51, 52}, {"FUNCTION", "PROCEDURE", "AGGREGATE", "ROUTINE"}, {"FUNCTION", "PROCEDURE", "ROUTINE"}, false,
     TTableWord::None},
    {{55}, {"TYPE"}, {"TYPE"}, false, TTableWord::None},
    {{57}, {"TRIGGER"}, {}, false, TTableWord::On},
    {{58}, {"SEQUENCE"}, {"SEQUENCE", "TABLE"}, true, TTableWord::None},
    {{127}, {"RULE"}, {}, false, TTableWord::To},
    {{4, 126}, {"SCHEMA"}, {"SCHEMA"}, false, TTableWord::None},
    {{2, 3, 68}, {"ROLE", "USER"}, {}, false, TTableWord::None},
    {{69}, {"TABLESPACE"}, {"TABLESPACE"}, false, TTableWord::None},
};

const TKindWords *KindOf(int Code)
{
    for (const TKindWords &k : kKinds)
        for (int c : k.Codes)
            if (c != 0 && c == Code)
                return &k;
    return nullptr;
}

bool InList(const char *const *Words, int Size, QStringView Key)
{
    for (int i = 0; i < Size && Words[i]; ++i)
        if (Key == QLatin1String(Words[i]))
            return true;
    return false;
}

// The tokens of one statement (comments left out) and the readers of its grammar.
class TStatement
{
public:
    TStatement(const QString &Text, std::vector<SqlToken> Tokens) : FText(Text), FT(std::move(Tokens)) {}

    size_t Size() const { return FT.size(); }
    bool IsWord(size_t i, const char *Upper) const { return Key(i) == QLatin1String(Upper); }
    QString Key(size_t i) const
    {
        if (i >= FT.size() || FT[i].FKind != SqlTokenKind::Word)
            return QString();
        return db::sqlTokenKey(FText, FT[i]);
    }
    bool IsPunct(size_t i, QChar C) const
    {
        return i < FT.size() && FT[i].FKind == SqlTokenKind::Punct && FT[i].FLength == 1 && FText.at(FT[i].FStart) == C;
    }
    // A one-character punctuation or operator token ("=", "%", "[").
    bool IsChar(size_t i, QChar C) const
    {
        return IsPunct(i, C)
               || (i < FT.size() && FT[i].FKind == SqlTokenKind::Operator && FT[i].FLength == 1 && FText.at(FT[i].FStart) == C);
    }
    // Passes over the words given, in this order, where they stand (IF NOT EXISTS, …).
    void Skip(size_t &i, std::initializer_list<const char *> Words) const
    {
        size_t j = i;
        for (const char *w : Words) {
            if (!IsWord(j, w))
                return;
            ++j;
        }
        i = j;
    }
    // A name at i, maybe qualified (its parts as the server stores them); i moves past it.
    // Nothing when no name stands there.
    QStringList Name(size_t &i) const
    {
        QStringList parts;
        size_t j = i;
        while (j < FT.size()) {
            const std::optional<QString> part = db::sqlNameOfToken(FText, FT[j]);
            if (!part)
                break;
            parts << *part;
            ++j;
            if (!IsPunct(j, u'.') || FT[j].FStart != FT[j - 1].End())
                break;
            ++j;
        }
        if (parts.isEmpty())
            return {};
        i = j;
        return parts;
    }
    // The first word Upper at i or after it outside parentheses; Size() when there is none.
    size_t Find(size_t i, const char *Upper) const
    {
        int depth = 0;
        for (; i < FT.size(); ++i) {
            if (IsPunct(i, u'('))
                ++depth;
            else if (IsPunct(i, u')'))
                --depth;
            else if (depth == 0 && IsWord(i, Upper))
                return i;
        }
        return FT.size();
    }
    // Passes over a parenthesised group at i (a routine's arguments).
    void SkipGroup(size_t &i) const
    {
        if (!IsPunct(i, u'('))
            return;
        int depth = 0;
        for (; i < FT.size(); ++i) {
            if (IsPunct(i, u'('))
                ++depth;
            else if (IsPunct(i, u')') && --depth == 0) {
                ++i;
                return;
            }
        }
    }

    // The text of the tokens from i up to j (not included), as written.
    QString TextOf(size_t i, size_t j) const
    {
        if (i >= j || i >= FT.size())
            return QString();
        return FText.mid(FT[i].FStart, FT[std::min(j, FT.size()) - 1].End() - FT[i].FStart);
    }

    // The types of the arguments that make a routine's identity, in the argument group at i,
    // each as written; i moves past the group. False when an argument cannot be taken apart.
    bool RoutineArgs(size_t &i, QStringList &Types) const
    {
        Types.clear();
        if (!IsPunct(i, u'('))
            return false;
        std::vector<std::pair<size_t, size_t>> args;
        int depth = 0;
        size_t from = i + 1;
        size_t j = i;
        for (; j < FT.size(); ++j) {
            if (IsPunct(j, u'(')) {
                ++depth;
            } else if (IsPunct(j, u')')) {
                if (--depth == 0) {
                    args.emplace_back(from, j);
                    break;
                }
            } else if (depth == 1 && IsPunct(j, u',')) {
                args.emplace_back(from, j);
                from = j + 1;
            }
        }
        if (j >= FT.size())
            return false;
        i = j + 1;
        bool readable = true;
        for (const auto &[a, b] : args) {
            if (a >= b)
                continue; // "()"
            // A default ends the argument's type.
            size_t end = b;
            int inner = 0;
            for (size_t k = a; k < b; ++k) {
                if (IsPunct(k, u'('))
                    ++inner;
                else if (IsPunct(k, u')'))
                    --inner;
                else if (inner == 0 && (IsWord(k, "DEFAULT") || IsChar(k, u'='))) {
                    end = k;
                    break;
                }
            }
            size_t k = a;
            QString mode = QStringLiteral("IN");
            auto isMode = [this](size_t at) {
                return IsWord(at, "IN") || IsWord(at, "OUT") || IsWord(at, "INOUT") || IsWord(at, "VARIADIC");
            };
            if (isMode(k))
                mode = Key(k++);
            // A name before the type, unless what follows is the type's own next word.
            if (end - k >= 2 && !TypeGoesOn(k)) {
                ++k;
                if (isMode(k))
                    mode = Key(k++);
            }
            if (k >= end)
                continue;
            for (size_t t = k; t < end; ++t)
                if (IsChar(t, u'%'))
                    readable = false; // a column's type (%TYPE): not read here
            if (mode != QLatin1String("OUT"))
                Types << TextOf(k, end);
        }
        return readable;
    }

private:
    // Whether the token at k and the one after it belong to one type: a qualified name, a
    // modifier or array bounds, a reference to a column's type, or a type of several words
    // (double precision, character varying, timestamp with time zone, …).
    bool TypeGoesOn(size_t k) const
    {
        const size_t n = k + 1;
        if (IsPunct(n, u'.') || IsPunct(n, u'(') || IsChar(n, u'[') || IsChar(n, u'%') || IsWord(n, "ARRAY"))
            return true;
        const QString first = Key(k);
        if (first == QLatin1String("DOUBLE"))
            return IsWord(n, "PRECISION");
        if (first == QLatin1String("CHARACTER") || first == QLatin1String("CHAR") || first == QLatin1String("NCHAR")
            || first == QLatin1String("BIT") || first == QLatin1String("VARCHAR"))
            return IsWord(n, "VARYING");
        if (first == QLatin1String("NATIONAL"))
            return IsWord(n, "CHARACTER") || IsWord(n, "CHAR");
        if (first == QLatin1String("TIME") || first == QLatin1String("TIMESTAMP"))
            return IsWord(n, "WITH") || IsWord(n, "WITHOUT");
        if (first == QLatin1String("INTERVAL"))
            return IsWord(n, "YEAR") || IsWord(n, "MONTH") || IsWord(n, "DAY") || IsWord(n, "HOUR") || IsWord(n, "MINUTE")
                   || IsWord(n, "SECOND");
        return false;
    }

    const QString &FText;
    std::vector<SqlToken> FT;
};

// The object of a name read as parts: the last part its name, the one before its schema.
TSourceNameRef Object(const QStringList &Parts)
{
    TSourceNameRef r;
    r.Name = Parts.value(Parts.size() - 1);
    if (Parts.size() >= 2)
        r.Schema = Parts.at(Parts.size() - 2);
    return r;
}

void SetTable(TSourceNameRef &R, const QStringList &Parts)
{
    R.Table = Parts.value(Parts.size() - 1);
    if (Parts.size() >= 2)
        R.TableSchema = Parts.at(Parts.size() - 2);
}

class TReader
{
public:
    TReader(int Code, const TKindWords &Kind, const TStatement &S, QList<TSourceNameRef> &Out)
        : FCode(Code), FKind(Kind), S(S), FOut(Out)
    {
    }

    void Read()
    {
        if (S.Size() == 0)
            return;
        if (S.IsWord(0, "CREATE"))
            Create();
        else if (S.IsWord(0, "ALTER"))
            Alter();
        else if (S.IsWord(0, "DROP"))
            Drop();
        else if (S.IsWord(0, "COMMENT") && S.IsWord(1, "ON"))
            Comment();
        else if (S.IsWord(0, "GRANT") || S.IsWord(0, "REVOKE"))
            Grant();
    }

private:
    bool KindWord(size_t i) const { return InList(FKind.Words, 5, S.Key(i)); }
    bool IsTable() const { return FCode == 45; }
    bool IsRoutine() const { return FCode == 51 || FCode == 52; }

    // The table after the kind's ON or TO (a trigger's first ON after its name, an index's ON
    // right after its name, a rule's TO after its event).
    void TableOf(TSourceNameRef &R, size_t i) const
    {
        const size_t at = S.Find(i, FKind.Table == TTableWord::To ? "TO" : "ON");
        size_t j = at + 1;
        S.Skip(j, {"ONLY"});
        const QStringList table = at < S.Size() ? S.Name(j) : QStringList();
        if (!table.isEmpty())
            SetTable(R, table);
    }

    // A statement that puts an index, trigger or rule on a table names, for the table editor,
    // the table.
    void TableAfter(const char *Word, size_t From)
    {
        const size_t at = S.Find(From, Word);
        size_t j = at + 1;
        S.Skip(j, {"ONLY"});
        const QStringList table = at < S.Size() ? S.Name(j) : QStringList();
        if (!table.isEmpty())
            FOut << Object(table);
    }

    void Create()
    {
        size_t i = 1;
        S.Skip(i, {"OR", "REPLACE"});
        while (S.IsWord(i, "GLOBAL") || S.IsWord(i, "LOCAL") || S.IsWord(i, "TEMP") || S.IsWord(i, "TEMPORARY")
               || S.IsWord(i, "UNLOGGED") || S.IsWord(i, "RECURSIVE") || S.IsWord(i, "UNIQUE") || S.IsWord(i, "CONSTRAINT")
               || S.IsWord(i, "FOREIGN"))
            ++i;
        if (IsTable() && (S.IsWord(i, "INDEX") || S.IsWord(i, "TRIGGER"))) {
            TableAfter("ON", i + 1);
            return;
        }
        if (IsTable() && S.IsWord(i, "RULE")) {
            TableAfter("TO", i + 1);
            return;
        }
        if (!KindWord(i))
            return;
        ++i;
        S.Skip(i, {"CONCURRENTLY"});
        S.Skip(i, {"IF", "NOT", "EXISTS"});
        TSourceNameRef r;
        // "CREATE INDEX ON t" names no index; "CREATE SCHEMA AUTHORIZATION r" names its schema
        // after the role, which is no name read here.
        if (!(FKind.Table == TTableWord::On && S.IsWord(i, "ON")) && !S.IsWord(i, "AUTHORIZATION"))
            r = Object(S.Name(i));
        r.Creates = true;
        if (FKind.Table != TTableWord::None)
            TableOf(r, i);
        if (IsRoutine())
            r.HasArgs = S.RoutineArgs(i, r.ArgTypes);
        FOut << r;
    }

    void Alter()
    {
        size_t i = 1;
        if (IsTable() && S.IsWord(i, "TABLE")) {
            ++i;
            S.Skip(i, {"IF", "EXISTS"});
            S.Skip(i, {"ONLY"});
            QStringList table = S.Name(i);
            // A partition is attached by its parent's statement, which names it after ATTACH
            // PARTITION.
            if (S.IsWord(i, "ATTACH") && S.IsWord(i + 1, "PARTITION")) {
                size_t j = i + 2;
                table = S.Name(j);
            }
            if (!table.isEmpty())
                FOut << Object(table);
            return;
        }
        if (!KindWord(i))
            return;
        ++i;
        S.Skip(i, {"IF", "EXISTS"});
        S.Skip(i, {"ONLY"});
        Named(i);
    }

    void Drop()
    {
        size_t i = 1;
        if (!KindWord(i))
            return;
        ++i;
        S.Skip(i, {"CONCURRENTLY"});
        S.Skip(i, {"IF", "EXISTS"});
        Named(i);
    }

    void Comment()
    {
        size_t i = 2;
        if (S.IsWord(i, "COLUMN") && (FCode == 45 || FCode == 47 || FCode == 55)) {
            ++i;
            QStringList parts = S.Name(i);
            parts.removeLast(); // the column
            if (!parts.isEmpty())
                FOut << Object(parts);
            return;
        }
        if (IsTable() && (S.IsWord(i, "CONSTRAINT") || S.IsWord(i, "TRIGGER") || S.IsWord(i, "RULE")
                          || S.IsWord(i, "POLICY"))) {
            TableAfter("ON", i + 1);
            return;
        }
        if (!KindWord(i))
            return;
        ++i;
        Named(i);
    }

    // The names after the kind's words (several, separated by commas: DROP, GRANT), each with
    // its table for a trigger or rule ("name ON table").
    void Named(size_t i)
    {
        while (i < S.Size()) {
            const QStringList name = S.Name(i);
            if (name.isEmpty())
                return;
            TSourceNameRef r = Object(name);
            if (FKind.Table != TTableWord::None && FCode != 46 && S.IsWord(i, "ON")) {
                size_t j = i + 1;
                const QStringList table = S.Name(j);
                if (!table.isEmpty())
                    SetTable(r, table);
                i = j;
            }
            if (IsRoutine() && S.IsPunct(i, u'('))
                r.HasArgs = S.RoutineArgs(i, r.ArgTypes);
            else
                S.SkipGroup(i);
            FOut << r;
            if (!S.IsPunct(i, u','))
                return;
            ++i;
        }
    }

    void Grant()
    {
        size_t i = S.Find(1, "ON");
        if (i >= S.Size())
            return;
        ++i;
        if (InList(FKind.GrantWords, 4, S.Key(i)))
            ++i;
        else if (!FKind.GrantBare || S.IsWord(i, "ALL"))
            return;
        else if (!S.Key(i).isEmpty() && !S.IsPunct(i + 1, u'.') && !S.IsWord(i + 1, "TO") && !S.IsWord(i + 1, "FROM")
                 && !S.IsPunct(i + 1, u','))
            return; // a kind word of another kind (ON FUNCTION, ON SCHEMA, …)
        Named(i);
    }

    int FCode;
    const TKindWords &FKind;
    const TStatement &S;
    QList<TSourceNameRef> &FOut;
};

// The role names of one statement of a role's text.
class TRoleReader
{
public:
    TRoleReader(const TStatement &S, QStringList &Out) : S(S), FOut(Out) {}

    void Read()
    {
        if (S.Size() == 0)
            return;
        if (S.IsWord(0, "GRANT") || S.IsWord(0, "REVOKE"))
            Grant();
        else if ((S.IsWord(0, "CREATE") || S.IsWord(0, "ALTER")) && IsRoleWord(1))
            RoleStatement();
        else if (S.IsWord(0, "COMMENT") && S.IsWord(1, "ON") && IsRoleWord(2)) {
            size_t i = 3;
            Role(i);
        }
        // ALTER … OWNER TO role.
        for (size_t i = 1; i + 1 < S.Size(); ++i)
            if (S.IsWord(i, "OWNER") && S.IsWord(i + 1, "TO")) {
                size_t j = i + 2;
                Role(j);
            }
    }

private:
    bool IsRoleWord(size_t i) const { return S.IsWord(i, "ROLE") || S.IsWord(i, "USER") || S.IsWord(i, "GROUP"); }

    // One role name at i (i moves past it); PUBLIC and the session's role words are no names.
    void Role(size_t &i)
    {
        const QString key = S.Key(i);
        if (key == QLatin1String("PUBLIC") || key == QLatin1String("CURRENT_USER") || key == QLatin1String("SESSION_USER")
            || key == QLatin1String("CURRENT_ROLE")) {
            ++i;
            return;
        }
        const QStringList name = S.Name(i);
        if (name.size() == 1)
            FOut << name.first();
    }

    // Role names separated by commas from i, up to End (each maybe after GROUP).
    void Roles(size_t i, size_t End)
    {
        while (i < End) {
            S.Skip(i, {"GROUP"});
            const size_t at = i;
            Role(i);
            if (i == at || !S.IsPunct(i, u','))
                return;
            ++i;
        }
    }

    void Grant()
    {
        const bool grant = S.IsWord(0, "GRANT");
        const size_t on = S.Find(1, "ON");
        const size_t to = S.Find(1, grant ? "TO" : "FROM");
        if (to >= S.Size())
            return;
        // GRANT role TO role: the roles granted are names too.
        if (on >= to) {
            size_t i = 1;
            S.Skip(i, {"ADMIN", "OPTION", "FOR"});
            S.Skip(i, {"INHERIT", "OPTION", "FOR"});
            S.Skip(i, {"SET", "OPTION", "FOR"});
            Roles(i, to);
        }
        Roles(to + 1, S.Size());
        const size_t by = S.Find(to, "GRANTED");
        if (by < S.Size() && S.IsWord(by + 1, "BY")) {
            size_t i = by + 2;
            Role(i);
        }
    }

    void RoleStatement()
    {
        size_t i = 2;
        S.Skip(i, {"IF", "NOT", "EXISTS"});
        Role(i);
        // CREATE ROLE r IN ROLE a, b / ROLE a / ADMIN a / USER a; ALTER GROUP g ADD USER a, b.
        for (; i < S.Size(); ++i) {
            const bool list = (S.IsWord(i, "IN") && (S.IsWord(i + 1, "ROLE") || S.IsWord(i + 1, "GROUP")))
                              || ((S.IsWord(i, "ADD") || S.IsWord(i, "DROP")) && S.IsWord(i + 1, "USER"));
            if (list) {
                Roles(i + 2, S.Size());
                continue;
            }
            if (S.IsWord(0, "CREATE") && (S.IsWord(i, "ROLE") || S.IsWord(i, "ADMIN") || S.IsWord(i, "USER")))
                Roles(i + 1, S.Size());
        }
    }

    const TStatement &S;
    QStringList &FOut;
};

// The statements of Text (comments left out), each handed to Read.
template <class Read>
void ForEachStatement(const QString &Text, Read &&ReadOne)
{
    std::vector<SqlToken> statement;
    auto flush = [&] {
        TStatement s(Text, std::move(statement));
        ReadOne(s);
        statement.clear();
    };
    for (const SqlToken &t : db::lexSql(Text)) {
        if (t.FKind == SqlTokenKind::LineComment || t.FKind == SqlTokenKind::BlockComment)
            continue;
        if (t.FKind == SqlTokenKind::Punct && t.FLength == 1 && Text.at(t.FStart) == u';') {
            flush();
            continue;
        }
        statement.push_back(t);
    }
    flush();
}

} // namespace

QStringList SourceRoleNames(const QString &Text)
{
    QStringList out;
    ForEachStatement(Text, [&](const TStatement &S) { TRoleReader(S, out).Read(); });
    out.removeDuplicates();
    return out;
}

bool SourceKindInSchema(int Code)
{
    switch (Code) {
    case 45: case 46: case 47: case 51: case 52: case 55: case 58:
        return true;
    default:
        return false;
    }
}

QList<TSourceNameRef> SourceObjectNames(int Code, const QString &Text)
{
    QList<TSourceNameRef> out;
    const TKindWords *kind = KindOf(Code);
    if (!kind)
        return out;
    ForEachStatement(Text, [&](const TStatement &S) { TReader(Code, *kind, S, out).Read(); });
    return out;
}

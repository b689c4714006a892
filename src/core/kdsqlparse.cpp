// One-pass analysis of a SELECT, INSERT, UPDATE, DELETE or CREATE VIEW statement into its
// tables, items, conditions and clause lists. Not a grammar: a scan with a current clause,
// a parenthesis depth and quotes; clause keywords count only behind white space. Where a
// literal, quoted name or dollar-quoted body begins and ends is the shared lexer's reading.
#include "core/kdsub_sql.h"
#include "core/kdsqlscope.h"
#include "core/kdsqltoken.h"
#include "core/kdsub_text.h"
#include "platform/db/dbsqllex.h"

#include <optional>
#include <utility>

ESQLParseError::ESQLParseError(const QString &Message)
    : std::runtime_error(Message.toStdString()), FMessage(Message)
{
}

// ---------------------------------------------------------------------------------------
// TkdParseList

void TkdParseList::SetCapacity(int Value)
{
    if (Value < FCount)
        Value = FCount;
    FCapacity = Value;
    FList.reserve(Value);
}

void TkdParseList::Grow()
{
    int delta = 4;
    if (FCapacity > 64)
        delta = FCapacity / 4;
    else if (FCapacity > 8)
        delta = 16;
    SetCapacity(FCapacity + delta);
}

void TkdParseList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= FCount)
        throw EListError(Index);
}

int TkdParseList::Add(const QString &AObjectName, const QString &AAlias)
{
    const int index = FCount;
    Insert(index, AObjectName, AAlias);
    return index;
}

void TkdParseList::Insert(int Index, const QString &AObjectName, const QString &AAlias)
{
    if (Index < 0 || Index > FCount)
        throw EListError(Index);
    if (FCount == FCapacity)
        Grow();
    FList.insert(Index, TkdParseItem{AObjectName, AAlias});
    ++FCount;
}

void TkdParseList::Delete(int Index)
{
    CheckIndex(Index);
    FList.removeAt(Index);
    --FCount;
}

void TkdParseList::Clear()
{
    if (FCount == 0)
        return;
    FList.clear();
    FCount = 0;
    FCapacity = 0;
}

int TkdParseList::IndexOf(const QString &AObjectName, const QString &AAlias) const
{
    for (int i = 0; i < FCount; ++i)
        if (FList.at(i).FObjectName == AObjectName && FList.at(i).FAlias == AAlias)
            return i;
    return -1;
}

QString TkdParseList::GetObjectName(int Index) const
{
    CheckIndex(Index);
    return FList.at(Index).FObjectName;
}

QString TkdParseList::GetAlias(int Index) const
{
    CheckIndex(Index);
    return FList.at(Index).FAlias;
}

void TkdParseList::SetObjectName(int Index, const QString &Value)
{
    CheckIndex(Index);
    FList[Index].FObjectName = Value;
}

void TkdParseList::SetAlias(int Index, const QString &Value)
{
    CheckIndex(Index);
    FList[Index].FAlias = Value;
}

// ---------------------------------------------------------------------------------------
// ParseSQL

namespace {

enum class TClause { None, SelectList, SetList, ColumnList, ValueList, TableList, Condition, GroupList, Having, OrderList };

bool IsWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_'
           || u == '#' || u == '$';
}

bool IsCompareChar(QChar c)
{
    return c == u'!' || c == u'<' || c == u'=' || c == u'>';
}

// The lexer's reading of the text from where the analysis begins, asked at the quote
// characters the scan meets, in increasing positions (nested statements go on with it).
class TQuoteReader {
public:
    explicit TQuoteReader(const QString &s) : S(s) {}
    // The reading begins where the first statement's scan begins.
    void Begin(qsizetype from)
    {
        if (!FLexer)
            FLexer.emplace(S, from);
    }
    // The literal, quoted name or body whose opening quote stands at p; nullptr when the
    // quote character at p opens none (it stands inside a comment or a longer token).
    const db::SqlToken *OpensAt(qsizetype p)
    {
        Begin(p);
        while (!FDone && (!FHave || FToken.End() <= p)) {
            FHave = FLexer->next(FToken);
            FDone = !FHave;
        }
        if (!FHave || FToken.FStart > p || p >= FToken.End())
            return nullptr;
        qsizetype quote = FToken.FStart;
        switch (FToken.FKind) {
        case db::SqlTokenKind::String:
        case db::SqlTokenKind::QuotedName:
            while (quote < p && S.at(quote) != u'\'' && S.at(quote) != u'"')
                ++quote; // behind the prefix E, B, X, N or U&
            break;
        case db::SqlTokenKind::Dollar:
            break;
        default:
            return nullptr;
        }
        return quote == p ? &FToken : nullptr;
    }

private:
    const QString &S;
    std::optional<db::SqlLexer> FLexer;
    db::SqlToken FToken{};
    bool FHave = false, FDone = false;
};

// The first place from Start where one of SELECT, INSERT, UPDATE, DELETE and CREATE VIEW
// begins (any case), and its kind; -1 when none does.
std::pair<TkdSQLType, qsizetype> FindStatementKind(const QString &S, qsizetype Start)
{
    static const char16_t *const kinds[] = {u"SELECT", u"INSERT", u"UPDATE", u"DELETE", u"CREATE VIEW"};
    for (qsizetype i = Start; i < S.size(); ++i) {
        for (int k = 0; k < 5; ++k) {
            const QStringView kw(kinds[k]);
            if (i + kw.size() <= S.size() && QStringView(S).mid(i, kw.size()).compare(kw, Qt::CaseInsensitive) == 0)
                return {TkdSQLType(k + 1), i};
        }
    }
    return {TkdSQLType::sqltNone, -1};
}

// One statement's scan; positions are 0-based indexes into the whole text.
class TParser {
public:
    TParser(const QString &s, TkdParseList &items, TkdParseList &orders, QStringList &conditions, QStringList &groups,
            QStringList &havings, const QString &message, QString &viewName, TQuoteReader &quotes)
        : S(s), N(s.size()), Quotes(quotes), Items(items), Orders(orders), Conditions(conditions),
          Groups(groups), Havings(havings), Message(message), ViewName(viewName), Tolerant(message.isEmpty())
    {
    }

    // Analyses from Start; NestedAt receives the start of a nested statement (tolerant mode)
    // or -1.
    TkdSQLType Run(qsizetype Start, qsizetype &NestedAt);
    // Reads the whole text as the tokens of a condition (as WHERE is read) into Conditions.
    void RunCondition();

private:
    // Steps 2 to 4 from p: the scan, the pending item and the checks.
    void Scan(qsizetype p, qsizetype &NestedAt);
    // The readers of the scan, one a kind of character at p: each moves p past what it read;
    // false ends the scan there.
    bool ScanQuoted(const db::SqlToken &Quoted, qsizetype &p, bool &QuoteOpen);
    void ScanOpen(qsizetype &p);
    void ScanClose(qsizetype &p);
    void ScanComma(qsizetype &p);
    void ScanCompare(qsizetype &p);
    bool ScanWord(qsizetype &p, qsizetype &NestedAt);
    // After the scan: the pending item, the checks, an INSERT's values paired with its columns.
    void FinishScan(qsizetype p, bool QuoteOpen);
    [[noreturn]] void Fail() const { throw ESQLParseError(Message); }
    QString Trim(qsizetype a, qsizetype b) const // characters a..b, both included
    {
        if (a < 0)
            a = 0;
        if (b >= N)
            b = N - 1;
        if (b < a)
            return QString();
        return TrimBlanks(S.mid(a, b - a + 1));
    }
    void AddText(QStringList &list, const QString &text) const
    {
        if (!text.isEmpty())
            list.append(text);
    }
    void AddToken(qsizetype a, qsizetype b)
    {
        if (FClause == TClause::Condition)
            AddText(Conditions, Trim(a, b));
        else if (FClause == TClause::Having)
            AddText(Havings, Trim(a, b));
    }
    bool InCondition() const { return FClause == TClause::Condition || FClause == TClause::Having; }
    static void AddParsePair(TkdParseList &list, const QString &first, const QString &second)
    {
        if (first.isEmpty() && second.isEmpty())
            return;
        if (first.isEmpty()) {
            list.Add(second, QString());
            return;
        }
        list.Add(first, second);
    }
    void ClosePair(TkdParseList &list, qsizetype pos)
    {
        if (FItemStart == FPartStart)
            FPartStart = pos;
        AddParsePair(list, Trim(FItemStart, FPartStart - 1), Trim(FPartStart, pos - 1));
    }
    // The ON condition of the last FROM item ends at pos.
    void FinishOn(qsizetype pos)
    {
        CloseItem(pos);
        FInOn = false;
    }
    static bool IsJoinWord(const QString &w)
    {
        return w == u"JOIN" || w == u"LEFT" || w == u"RIGHT" || w == u"INNER" || w == u"OUTER" || w == u"FULL"
               || w == u"CROSS" || w == u"NATURAL";
    }
    // Closes the pending item by its clause. The FROM items are the scope reader's
    // (ReadFromItems): the table list records nothing here.
    void CloseItem(qsizetype pos)
    {
        switch (FClause) {
        case TClause::SelectList: ClosePair(Items, pos); break;
        case TClause::TableList: break;
        case TClause::OrderList: ClosePair(Orders, pos); break;
        case TClause::SetList:
            if (FEqualsPos == FItemStart && (FEqualsPos >= N || S.at(FEqualsPos) != u'='))
                AddParsePair(Items, Trim(FItemStart, pos - 1), QString());
            else
                AddParsePair(Items, Trim(FItemStart, FEqualsPos - 1), Trim(FEqualsPos + 1, pos - 1));
            break;
        case TClause::ColumnList: {
            const QString column = Trim(FItemStart, pos - 1);
            if (!column.isEmpty())
                Items.Add(column, QString());
            break;
        }
        case TClause::ValueList: AddText(FValues, Trim(FItemStart, pos - 1)); break;
        case TClause::GroupList: AddText(Groups, Trim(FItemStart, pos - 1)); break;
        case TClause::Condition: AddText(Conditions, Trim(FPartStart, pos - 1)); break;
        case TClause::Having: AddText(Havings, Trim(FPartStart, pos - 1)); break;
        case TClause::None: break;
        }
    }
    void SetMarkers(qsizetype pos) { FItemStart = FPartStart = FEqualsPos = pos; }

    const QString &S;
    const qsizetype N;
    TQuoteReader &Quotes;
    TkdParseList &Items, &Orders;
    QStringList &Conditions, &Groups, &Havings;
    const QString &Message;
    QString &ViewName;
    const bool Tolerant;

    TkdSQLType FKind = TkdSQLType::sqltNone;
    TClause FClause = TClause::None;
    qsizetype FItemStart = 0, FPartStart = 0, FEqualsPos = 0;
    int FDepth = 0;
    bool FJoin = false;
    bool FInOn = false;     // reading the ON condition of a join
    QStringList FValues;
};

TkdSQLType TParser::Run(qsizetype Start, qsizetype &NestedAt)
{
    NestedAt = -1;
    // Step 1: the statement kind is the first of the five keywords found.
    const auto [kind, at] = FindStatementKind(S, Start);
    if (at < 0)
        return TkdSQLType::sqltNone;
    FKind = kind;
    qsizetype p = at + (kind == TkdSQLType::sqltCreateView ? 12 : 6);
    FClause = FKind == TkdSQLType::sqltSelect ? TClause::SelectList : TClause::TableList;
    SetMarkers(p);
    Quotes.Begin(p);
    Scan(p, NestedAt);
    return FKind;
}

void TParser::RunCondition()
{
    FClause = TClause::Condition;
    SetMarkers(0);
    Quotes.Begin(0);
    qsizetype nested = -1;
    Scan(0, nested);
}

void TParser::Scan(qsizetype p, qsizetype &NestedAt)
{
    bool quoteOpen = false;
    // Step 2: the scan.
    bool going = true;
    while (going && p < N) {
        const QChar c = S.at(p);
        // Quoted text: literals, quoted names and dollar-quoted bodies are read as one token.
        const db::SqlToken *quoted = c == u'\'' || c == u'"' || c == u'$' ? Quotes.OpensAt(p) : nullptr;
        if (quoted)
            going = ScanQuoted(*quoted, p, quoteOpen);
        else if (c == u'(')
            ScanOpen(p);
        else if (c == u')')
            ScanClose(p);
        else if (c == u',')
            ScanComma(p);
        else if (IsCompareChar(c) && (FDepth == 0 || Tolerant))
            ScanCompare(p);
        else if (IsBlankChar(c) && (FDepth == 0 || Tolerant))
            going = ScanWord(p, NestedAt);
        else
            ++p;
    }
    FinishScan(p, quoteOpen);
}

bool TParser::ScanQuoted(const db::SqlToken &Quoted, qsizetype &p, bool &QuoteOpen)
{
    if (S.at(p) == u'"' && FKind == TkdSQLType::sqltCreateView && ViewName.isEmpty()) {
        // A quoted view name is passed over as a whole (its blanks are no word breaks)
        // and stays part of the name.
        p = Quoted.FOpen ? p + 1 : Quoted.End();
        return true;
    }
    if (FDepth == 0) {
        const qsizetype start = Quoted.FStart; // with its prefix (E'…', U&'…')
        if (InCondition())
            AddToken(FPartStart, start - 1);
        FPartStart = start;
    }
    if (Quoted.FOpen) {
        QuoteOpen = true;
        p = N;
        return false;
    }
    const qsizetype e = Quoted.End() - 1;
    if (FDepth == 0) {
        if (InCondition())
            AddToken(FPartStart, e);
        FPartStart = e + 1;
    }
    p = e + 1;
    return true;
}

void TParser::ScanOpen(qsizetype &p)
{
    if (FDepth == 0) {
        if (FKind == TkdSQLType::sqltInsert && FClause == TClause::TableList) {
            FClause = TClause::ColumnList;
            FItemStart = FEqualsPos = p + 1;
        } else if (FClause == TClause::ValueList) {
            FValues.clear();
            FItemStart = FEqualsPos = p + 1;
        } else if (InCondition()) {
            AddToken(FPartStart, p - 1);
        }
        FPartStart = p;
    }
    ++FDepth;
    ++p;
}

void TParser::ScanClose(qsizetype &p)
{
    if (--FDepth < 0)
        Fail();
    if (FDepth == 0) {
        if (InCondition()) {
            AddToken(FPartStart, p);
        } else if (FClause == TClause::ColumnList) {
            const QString column = Trim(FItemStart, p - 1);
            if (!column.isEmpty())
                Items.Add(column, QString());
            FClause = TClause::ValueList;
            FItemStart = p + 1;
        } else if (FClause == TClause::ValueList) {
            AddText(FValues, Trim(FItemStart, p - 1));
            FItemStart = p + 1;
        }
        FPartStart = p + 1;
    }
    ++p;
}

void TParser::ScanComma(qsizetype &p)
{
    const bool listDepth = FDepth == 1 && (FClause == TClause::ColumnList || FClause == TClause::ValueList);
    if (FInOn && FDepth == 0) {
        // The ON condition ends; the next FROM item follows.
        FinishOn(p);
        FClause = TClause::TableList;
        SetMarkers(p + 1);
    } else if (FDepth == 0 || listDepth || Tolerant) {
        if (InCondition())
            Fail();
        CloseItem(p);
        SetMarkers(p + 1);
    }
    ++p;
}

void TParser::ScanCompare(qsizetype &p)
{
    const QChar c = S.at(p);
    if (FClause == TClause::Condition) {
        AddToken(FPartStart, p - 1);
        qsizetype q = p;
        while (q < N && IsCompareChar(S.at(q)))
            ++q;
        Conditions.append(S.mid(p, q - p));
        FPartStart = q;
        p = q;
        return;
    }
    if (c == u'=' && FEqualsPos == FItemStart)
        FEqualsPos = p;
    ++p;
}

// Blanks, then the word after them: a keyword changes the clause being read.
bool TParser::ScanWord(qsizetype &p, qsizetype &NestedAt)
{
    if (InCondition())
        AddToken(FPartStart, p - 1);
    FPartStart = InCondition() ? p : FPartStart;
    qsizetype q = p;
    while (q < N && IsBlankChar(S.at(q)))
        ++q;
    if (q >= N) {
        p = N;
        return false;
    }
    qsizetype wend = q;
    while (wend < N && IsWordChar(S.at(wend)))
        ++wend;
    const QString w = S.mid(q, wend - q).toUpper();
    if (FInOn && FDepth == 0 && IsJoinWord(w)) {
        // The ON condition ends at the next join.
        FinishOn(q);
        FClause = TClause::TableList;
        SetMarkers(q);
    }
    const bool table = FClause == TClause::TableList;
    bool keyword = true;
    if (w == u"FROM") {
        if (FClause == TClause::SelectList)
            CloseItem(q);
        FClause = TClause::TableList;
    } else if (table && IsJoinWord(w)) {
        if (w == u"JOIN")
            FJoin = true;
    } else if (w == u"ON" && table && FJoin) {
        FClause = TClause::Condition;
        FInOn = true;
    } else if (w == u"WHERE" || w == u"GROUP" || w == u"ORDER") {
        if (FClause == TClause::SelectList)
            Fail();
        if (FInOn)
            FinishOn(q);
        else
            CloseItem(q);
        FClause = w.at(0) == u'W' ? TClause::Condition : w.at(0) == u'G' ? TClause::GroupList : TClause::OrderList;
    } else if (w == u"HAVING") {
        if (FClause == TClause::SelectList || FClause == TClause::OrderList)
            Fail();
        if (FInOn)
            FinishOn(q);
        else
            CloseItem(q);
        FClause = TClause::Having;
    } else if (w == u"SET" && FKind == TkdSQLType::sqltUpdate) {
        FClause = TClause::SetList;
    } else if (w == u"INTO") {
    } else if (w.isEmpty() && S.at(q) == u'(' && FKind == TkdSQLType::sqltInsert && table) {
        FClause = TClause::ColumnList;
        SetMarkers(q + 1);
        p = q; // the "(" itself is read next
        return true;
    } else if (w == u"VALUES" && FKind == TkdSQLType::sqltInsert) {
        FClause = TClause::ValueList;
    } else if (w == u"AS" && FKind == TkdSQLType::sqltCreateView) {
        if (table)
            ViewName = FPartStart <= q - 2 ? S.mid(FPartStart, q - 1 - FPartStart) : QString();
    } else if (w == u"SELECT" && FKind == TkdSQLType::sqltCreateView && !ViewName.isEmpty()) {
        FClause = TClause::SelectList;
    } else if (w == u"BY") {
    } else if (w == u"UNION" || w == u"FOR") {
        Fail();
    } else if (w == u"SELECT" || w == u"INSERT" || w == u"UPDATE" || w == u"DELETE") {
        if (Tolerant) {
            NestedAt = q;
            p = q;
            return false;
        }
        p = wend;
        return true;
    } else if (w.isEmpty() && S.at(q) == u';' && (S.at(q - 1) == u'\n' || S.at(q - 1) == u' ')
               && (q + 1 >= N || S.at(q + 1) == u'\r' || S.at(q + 1) == u' ')) {
        if (!Tolerant) {
            p = q;
            return false;
        }
        p = q + 1;
        return true;
    } else {
        keyword = false;
    }
    if (keyword) {
        SetMarkers(wend + 1);
        p = wend;
    } else {
        FPartStart = q;
        p = q;
    }
    return true;
}

void TParser::FinishScan(qsizetype p, bool QuoteOpen)
{
    // Step 3: the pending item.
    if (FInOn)
        FinishOn(p);
    else if (!Trim(FItemStart, p - 1).isEmpty())
        CloseItem(p);
    // Step 4: checks.
    if (QuoteOpen)
        Fail();
    if (FDepth > 0 && !Tolerant)
        Fail();
    if (FKind == TkdSQLType::sqltInsert) {
        if (Items.Count() == 0) {
            for (const QString &v : std::as_const(FValues))
                Items.Add(QString(), v);
        } else {
            if (FValues.size() != Items.Count())
                Fail();
            for (int k = 0; k < Items.Count(); ++k)
                Items.SetAlias(k, FValues.at(k));
        }
    }
}

} // namespace

QStringList ParseConditionTokens(const QString &Text)
{
    TkdParseList items, orders;
    QStringList conditions, groups, havings;
    QString viewName;
    TQuoteReader quotes(Text);
    TParser parser(Text, items, orders, conditions, groups, havings, QStringLiteral("-"), viewName, quotes);
    try {
        parser.RunCondition();
    } catch (const ESQLParseError &) {
        // the tokens read up to the place it cannot take
    }
    return conditions;
}

namespace {

// The FROM items of the statement whose keyword stands at At, from the one reader of query
// scopes: the items of its level (the table it writes first), then those of the query an INSERT
// takes its rows from; a parenthesised join is one item.
void ReadFromItems(const QString &Text, qsizetype At, QList<TkdFromItem> &Out)
{
    const TSqlScopes scopes = ReadSqlScopes(Text, At, TNameLength::AsStored());
    const int block = scopes.BlockAt(At);
    if (block < 0)
        return;
    auto add = [&](const TScopeBlock &b) {
        for (const TScopeItem &i : b.Items) {
            if (i.Nested)
                continue;
            TkdFromItem f;
            f.Name = i.Written;
            f.Alias = i.AliasWritten;
            f.JoinWord = i.JoinWord;
            if (i.OnBegin >= 0 && i.OnEnd > i.OnBegin)
                f.OnTokens = ParseConditionTokens(Text.mid(i.OnBegin, i.OnEnd - i.OnBegin));
            f.Using = i.Using;
            f.Parenthesised = i.Kind == TScopeItem::TKind::Join;
            Out.append(f);
        }
    };
    const TScopeBlock &b = scopes.Blocks[size_t(block)];
    add(b);
    if (b.Source >= 0)
        add(scopes.Blocks[size_t(scopes.Frames[size_t(b.Source)].Blocks.front())]);
}

} // namespace

TkdSQLType ParseSQL(const QString &SQLText, TkdParseList &Items, TkdParseList &Orders, QStringList &Conditions,
                    QStringList &Groups, QStringList &Havings, const QString &ErrorMessage, QString &ViewName,
                    QList<TkdFromItem> *FromItems)
{
    ViewName.clear();
    // The FROM items of the first statement, read before the analysis may raise.
    if (FromItems) {
        const qsizetype at = FindStatementKind(SQLText, 0).second;
        if (at >= 0)
            ReadFromItems(SQLText, at, *FromItems);
    }
    TkdSQLType result = TkdSQLType::sqltNone;
    bool first = true;
    qsizetype start = 0;
    // A nested statement (tolerant mode) is analysed in turn with the same lists; a loop
    // rather than a recursion keeps deep nesting from exhausting the stack.
    TQuoteReader quotes(SQLText);
    for (;;) {
        TParser parser(SQLText, Items, Orders, Conditions, Groups, Havings, ErrorMessage, ViewName, quotes);
        qsizetype nested = -1;
        const TkdSQLType kind = parser.Run(start, nested);
        if (first)
            result = kind;
        first = false;
        if (nested < 0)
            break;
        ViewName.clear();
        start = nested;
    }
    return result;
}

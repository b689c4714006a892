// Statement analysis: kinds, items, conditions and the clause lists; the FROM items it hands
// out come from the one reader of query scopes.
#include "core/kdsub_sql.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

using Pairs = QList<QPair<QString, QString>>;

// Copies a list's entries in index order into plain pairs, so that a whole list can be compared
// with one EXPECT_EQ and both order and duplicates count. The second half of a pair depends on the
// list: a SELECT item's alias, the value an INSERT or UPDATE gives a column, or the sort direction
// of an ORDER BY entry.
Pairs ToPairs(const TkdParseList &list)
{
    Pairs out;
    for (int i = 0; i < list.Count(); ++i)
        out.append({list.ObjectName(i), list.Alias(i)});
    return out;
}

// Holds everything one ParseSQL call fills, plus whether it threw. Use a fresh instance for each
// statement: the analysis adds to the item list it is given, and raised is set by Parse but not
// reset there.
struct Parsed {
    TkdSQLType kind = TkdSQLType::sqltNone;
    TkdParseList items, orders;
    QStringList conditions, groups, havings;
    QString viewName;
    QList<TkdFromItem> from;
    bool raised = false;
};

// The FROM items as (name, alias) pairs.
Pairs Tables(const Parsed &p)
{
    Pairs out;
    // Only name and alias are kept here; join words, ON tokens and the flags are compared field by
    // field in the FROM item tests.
    for (const TkdFromItem &f : p.from)
        out.append({f.Name, f.Alias});
    return out;
}

// Runs the analysis and turns a parse error into p.raised, so a test can still look at what was
// filled before the throw. The message also picks the mode: a text, as in the default, means
// strict, while an empty QString means tolerant, where unclosed parentheses pass.
void Parse(Parsed &p, const QString &sql, const QString &message = QStringLiteral("msg"))
{
    try {
        // When ParseSQL throws, this assignment does not happen and kind keeps sqltNone, while the
        // lists and p.from, passed by reference or pointer, keep whatever was already written to
        // them.
        p.kind = ParseSQL(sql, p.items, p.orders, p.conditions, p.groups, p.havings, message, p.viewName, &p.from);
    } catch (const ESQLParseError &e) {
        // The error has to carry the caller's text unchanged, which in tolerant mode is the empty
        // string. Another exception type is not caught here and fails the test.
        EXPECT_EQ(e.message(), message);
        p.raised = true;
    }
}

// One row of the table below. Rows are filled by position, so a new field or a changed order
// affects each row. The name becomes part of the test's name and must therefore be unique and made
// of letters, digits or underscores.
struct ParseCase {
    const char *name;
    const char *sql;
    TkdSQLType kind;
    Pairs items, tables, orders;
    QStringList conditions, groups, havings;
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, FillsTheLists)
{
    const ParseCase &c = GetParam();
    Parsed p;
    Parse(p, QString::fromUtf8(c.sql));
    // Ends the test on a raise, since comparing half-filled lists would only add noise.
    ASSERT_FALSE(p.raised);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(ToPairs(p.items), c.items);
    EXPECT_EQ(Tables(p), c.tables);
    EXPECT_EQ(ToPairs(p.orders), c.orders);
    EXPECT_EQ(p.conditions, c.conditions);
    EXPECT_EQ(p.groups, c.groups);
    EXPECT_EQ(p.havings, c.havings);
}

// Expected lists per statement. INSERT pairs each column with its value: "(a, b) VALUES (1, 'x')"
// gives a/1 and b/'x', and without a column list the names stay empty. With several rows the last
// one wins, so "(a) VALUES (1), (2)" gives a/2. "col AS c" leaves the AS in the item's name,
// whereas the FROM item "tab AS t" gives plain tab with alias t. A parenthesised group such as
// "(1, 2)" is a single condition token, and a text without a known statement keyword gives
// sqltNone and empty lists instead of an error.
const ParseCase kParseCases[] = {
    {"SelectWithAliasesAndOrder", "SELECT a, b x FROM emp e, dept WHERE e.id = 1 ORDER BY a DESC, b",
     TkdSQLType::sqltSelect, {{"a", ""}, {"b", "x"}}, {{"emp", "e"}, {"dept", ""}}, {{"a", "DESC"}, {"b", ""}},
     {"e.id", "=", "1"}, {}, {}},
    {"GroupAndHaving", "SELECT a, b FROM t GROUP BY a, b HAVING count(*) > 1 ORDER BY a", TkdSQLType::sqltSelect,
     {{"a", ""}, {"b", ""}}, {{"t", ""}}, {{"a", ""}}, {}, {"a", "b"}, {"count", "(*)", ">", "1"}},
    {"AsIsNoKeywordOutsideViews", "SELECT col AS c FROM tab AS t", TkdSQLType::sqltSelect, {{"col AS", "c"}},
     {{"tab", "t"}}, {}, {}, {}, {}},
    {"InsertWithColumns", "INSERT INTO t (a, b) VALUES (1, 'x')", TkdSQLType::sqltInsert,
     {{"a", "1"}, {"b", "'x'"}}, {{"t", ""}}, {}, {}, {}, {}},
    {"InsertWithoutColumns", "INSERT INTO t VALUES (1, 'x')", TkdSQLType::sqltInsert, {{"", "1"}, {"", "'x'"}},
     {{"t", ""}}, {}, {}, {}, {}},
    {"InsertLastRowCounts", "INSERT INTO t (a) VALUES (1), (2)", TkdSQLType::sqltInsert, {{"a", "2"}},
     {{"t", ""}}, {}, {}, {}, {}},
    {"Update", "UPDATE t x SET a = 1, b = 'q' WHERE c > 2", TkdSQLType::sqltUpdate, {{"a", "1"}, {"b", "'q'"}},
     {{"t", "x"}}, {}, {"c", ">", "2"}, {}, {}},
    {"LeftJoin", "SELECT a FROM t1 LEFT JOIN t2 y ON t1.k = y.k WHERE a IN (1, 2)", TkdSQLType::sqltSelect,
     {{"a", ""}}, {{"t1", ""}, {"t2", "y"}}, {}, {"t1.k", "=", "y.k", "a", "IN", "(1, 2)"}, {}, {}},
    {"InsertWithoutBlankBeforeColumns", "INSERT INTO t(a, b) VALUES (1, 2)", TkdSQLType::sqltInsert,
     {{"a", "1"}, {"b", "2"}}, {{"t", ""}}, {}, {}, {}, {}},
    {"UpdateWithoutWhere", "UPDATE t SET a = f(1, 2)", TkdSQLType::sqltUpdate, {{"a", "f(1, 2)"}}, {{"t", ""}}, {},
     {}, {}, {}},
    {"NoStatementKeyword", "VACUUM t", TkdSQLType::sqltNone, {}, {}, {}, {}, {}, {}},
    {"JapaneseLiteral", "DELETE FROM t WHERE a = 'め'", TkdSQLType::sqltDelete, {}, {{"t", ""}}, {},
     {"a", "=", "'め'"}, {}, {}},
    {"OperatorRun", "SELECT a FROM t WHERE a<>1 AND b >= 2", TkdSQLType::sqltSelect, {{"a", ""}}, {{"t", ""}},
     {}, {"a", "<>", "1", "AND", "b", ">=", "2"}, {}, {}},
    // A doubled quote stays inside its literal: one token.
    {"DoubledQuoteIsOneToken", "DELETE FROM t WHERE a = 'it''s'", TkdSQLType::sqltDelete, {}, {{"t", ""}}, {},
     {"a", "=", "'it''s'"}, {}, {}},
    {"EscapeStringIsOneToken", "DELETE FROM t WHERE a = E'it\\'s' AND b = 1", TkdSQLType::sqltDelete, {},
     {{"t", ""}}, {}, {"a", "=", "E'it\\'s'", "AND", "b", "=", "1"}, {}, {}},
    {"DollarStringIsOneToken", "DELETE FROM t WHERE a = $q$ FROM x WHERE $q$", TkdSQLType::sqltDelete, {},
     {{"t", ""}}, {}, {"a", "=", "$q$ FROM x WHERE $q$"}, {}, {}},
    // The lexer's readings: a prefix belongs to its literal, a "$" behind a number opens a body.
    {"PrefixedLiteralsAreOneToken", "DELETE FROM t WHERE a = U&'x' AND b = B'01' AND c = N'n'",
     TkdSQLType::sqltDelete, {}, {{"t", ""}}, {},
     {"a", "=", "U&'x'", "AND", "b", "=", "B'01'", "AND", "c", "=", "N'n'"}, {}, {}},
    {"DollarBehindANumberOpensABody", "DELETE FROM t WHERE a = 1$$ WHERE $$", TkdSQLType::sqltDelete, {},
     {{"t", ""}}, {}, {"a", "=", "1", "$$ WHERE $$"}, {}, {}},
    {"QuotedNameWithBlank", "SELECT \"my col\" FROM \"my table\" m", TkdSQLType::sqltSelect,
     {{"\"my col\"", ""}}, {{"\"my table\"", "m"}}, {}, {}, {}, {}},
    {"SemicolonAloneEndsTheScan", "SELECT a FROM t\r\n;\r\nSELECT b FROM u", TkdSQLType::sqltSelect, {{"a", ""}},
     {{"t", ""}}, {}, {}, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParseTest, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

// The view's name goes to viewName with its quotes kept, and the rest is analysed like a plain
// SELECT, so items and FROM items come out the same way.
TEST(ParseSQL, CreateView)
{
    Parsed p;
    Parse(p, QStringLiteral("CREATE VIEW v AS SELECT a FROM t"));
    EXPECT_EQ(p.kind, TkdSQLType::sqltCreateView);
    EXPECT_EQ(p.viewName, QStringLiteral("v"));
    EXPECT_EQ(ToPairs(p.items), (Pairs{{"a", ""}}));
    EXPECT_EQ(Tables(p), (Pairs{{"t", ""}}));

    Parsed q;
    // The same kind of statement spread over lines: the CRLFs and the indentation must not end up
    // in the view name or in the items checked further down.
    Parse(q, QStringList{"CREATE VIEW \"v\" AS", "SELECT", "  a,", "  b", "FROM", "  t"}.join("\r\n"));
    EXPECT_EQ(q.viewName, QStringLiteral("\"v\""));

    // A quoted view name with a blank stays whole.
    Parsed r;
    Parse(r, QStringLiteral("CREATE VIEW \"my view\" AS SELECT a FROM t"));
    EXPECT_EQ(r.viewName, QStringLiteral("\"my view\""));
    EXPECT_EQ(Tables(r), (Pairs{{"t", ""}}));
    EXPECT_EQ(ToPairs(q.items), (Pairs{{"a", ""}, {"b", ""}}));
    EXPECT_EQ(Tables(q), (Pairs{{"t", ""}}));
}

// Each text breaks one rule of strict mode: UNION or FOR UPDATE, a missing FROM, a comma inside
// WHERE, a parenthesis without its partner, two columns against one value, an unclosed quote or
// dollar body, or HAVING after ORDER BY.
TEST(ParseSQL, RaisesWithTheCallersMessage)
{
    const char *const bad[] = {
        "SELECT a FROM t UNION SELECT b FROM u", "SELECT a FROM t FOR UPDATE", "SELECT a WHERE b = 1",
        "SELECT a FROM t WHERE b = 1, c = 2",    "SELECT a) FROM t",           "SELECT (a FROM t",
        "INSERT INTO t (a, b) VALUES (1)",       "SELECT 'abc FROM t",         "SELECT a FROM t ORDER BY a HAVING b",
        "SELECT a FROM t WHERE x = $$abc",
    };
    // A new Parsed per text matters: raised would otherwise stay true from the first text and the
    // later ones would pass unchecked.
    for (const char *sql : bad) {
        Parsed p;
        // A message other than the default, so that the comparison inside Parse shows the text
        // really comes from the caller.
        Parse(p, QString::fromUtf8(sql), QStringLiteral("この SQL を解析することは出来ません。"));
        EXPECT_TRUE(p.raised) << sql;
    }
}

TEST(ParseSQL, TolerantMode)
{
    // Unclosed parentheses pass; a ")" without "(" still raises.
    Parsed open;
    // With a message given, this very text raises; it is among the strict-mode texts above.
    Parse(open, QStringLiteral("SELECT (a FROM t"), QString());
    EXPECT_FALSE(open.raised);
    Parsed closing;
    Parse(closing, QStringLiteral("SELECT a) FROM t"), QString());
    EXPECT_TRUE(closing.raised);

    // A nested statement is analysed into the same lists; the FROM items are the first
    // statement's own (the subquery's are a scope of their own).
    Parsed nested;
    // The open parenthesis lets the analysis run on into the subquery, whose d.id and d.k are
    // added behind the outer x. dept does not show up in the FROM items.
    Parse(nested, QStringLiteral("SELECT x FROM emp e WHERE e.id IN ( SELECT d.id, d.k FROM dept d"), QString());
    EXPECT_FALSE(nested.raised);
    EXPECT_EQ(nested.kind, TkdSQLType::sqltSelect);
    EXPECT_EQ(ToPairs(nested.items), (Pairs{{"x", ""}, {"d.id", ""}, {"d.k", ""}}));
    EXPECT_EQ(Tables(nested), (Pairs{{"emp", "e"}}));

    Parsed closed;
    Parse(closed, QStringLiteral("SELECT x FROM emp e WHERE e.id IN ( SELECT d.id FROM dept d)"), QString());
    // With the closing parenthesis present the tolerant analysis raises, yet the FROM items are
    // there, because they are read before the analysis starts.
    EXPECT_TRUE(closed.raised);
    EXPECT_EQ(Tables(closed), (Pairs{{"emp", "e"}}));

    // Strict mode reads the group as one token.
    Parsed strict;
    Parse(strict, QStringLiteral("SELECT x FROM emp e WHERE e.id IN ( SELECT d.id FROM dept d)"));
    EXPECT_FALSE(strict.raised);
    EXPECT_EQ(Tables(strict), (Pairs{{"emp", "e"}}));
    // Strict mode keeps the group's text whole, inner blanks included, so the subquery's d.id does
    // not reach the items.
    EXPECT_EQ(strict.conditions.last(), QStringLiteral("( SELECT d.id FROM dept d)"));
}

TEST(ParseSQL, AQuoteInsideACommentOpensNothing)
{
    // The error locator analyses the statement's lines as they stand, comments and all.
    Parsed p;
    Parse(p, QStringLiteral("SELECT a FROM t WHERE b = 1 -- it's\r\nAND c = 2"), QString());
    EXPECT_FALSE(p.raised);
    EXPECT_EQ(Tables(p), (Pairs{{"t", ""}}));
    // Only the last three tokens are compared. If the apostrophe in the comment opened a literal,
    // the text after it would be swallowed and "c = 2" would not arrive as separate tokens.
    EXPECT_EQ(p.conditions.mid(p.conditions.size() - 3), (QStringList{"c", "=", "2"}));
}

// Guards against one stack frame per nested SELECT, which could exhaust the stack at this depth.
TEST(ParseSQL, DeepNestingNeitherRecursesNorSlowsDown)
{
    QString sql;
    // Each round opens a parenthesis that is never closed, so the text can only pass in tolerant
    // mode, hence the empty message below.
    for (int i = 0; i < 20000; ++i)
        sql += QStringLiteral("SELECT x FROM t%1 WHERE a IN ( ").arg(i);
    Parsed p;
    try {
        // Called directly instead of through Parse, because the FROM items argument is left out
        // here; this covers the analysis without that output.
        ParseSQL(sql, p.items, p.orders, p.conditions, p.groups, p.havings, QString(), p.viewName);
    } catch (const ESQLParseError &) {
        p.raised = true;
    }
    EXPECT_FALSE(p.raised);
    EXPECT_EQ(p.items.Count(), 20000); // every level's "x"
}

TEST(ParseSQL, FromItemsKeepJoinWordsAndTheirOwnOnTokens)
{
    // Expected FROM item. Fields left out of a row fall back to no ON tokens and both flags false.
    struct Item {
        const char *name, *alias, *join;
        QStringList on;
        bool usingJoin = false, parenthesised = false;
    };
    struct Case {
        const char *sql;
        std::vector<Item> items;
        QStringList conditions; // unchanged for the other callers: ON tokens first, then WHERE
    };
    // The first item has an empty join word and a comma counts as one. ON tokens belong to the
    // item they join and are repeated in the conditions: for t1, t2 and t3 the list holds t2's
    // three tokens, then t3's seven, then "a = 2". USING only sets its flag and adds no
    // conditions. A joined group in parentheses is one item whose inner ON stays inside its name;
    // a subquery is kept whole too, but is not marked Parenthesised.
    const Case cases[] = {
        {"SELECT a FROM emp e, dept AS d WHERE e.k = d.k",
         {{"emp", "e", ""}, {"dept", "d", ","}},
         {"e.k", "=", "d.k"}},
        {"SELECT a FROM t1 LEFT OUTER JOIN t2 y ON t1.k = y.k JOIN t3 ON y.j = t3.j AND t3.f > 1, t4 WHERE a = 2",
         {{"t1", "", ""}, {"t2", "y", "LEFT OUTER JOIN", {"t1.k", "=", "y.k"}}, {"t3", "", "JOIN", {"y.j", "=", "t3.j", "AND", "t3.f", ">", "1"}},
          {"t4", "", ","}},
         {"t1.k", "=", "y.k", "y.j", "=", "t3.j", "AND", "t3.f", ">", "1", "a", "=", "2"}},
        {"SELECT a FROM \"経理\".\"売上 明細\" \"明\" RIGHT JOIN s.t ON \"明\".x = t.x",
         {{"\"経理\".\"売上 明細\"", "\"明\"", ""}, {"s.t", "", "RIGHT JOIN", {"\"明\"", ".x", "=", "t.x"}}},
         {"\"明\"", ".x", "=", "t.x"}},
        {"SELECT s.a FROM (SELECT a FROM t WHERE b = 1) s CROSS JOIN u",
         {{"(SELECT a FROM t WHERE b = 1)", "s", ""}, {"u", "", "CROSS JOIN"}},
         {}},
        {"SELECT a FROM t FULL JOIN u USING (k) NATURAL JOIN v",
         {{"t", "", ""}, {"u", "", "FULL JOIN", {}, true}, {"v", "", "NATURAL JOIN"}},
         {}},
        {"SELECT a FROM (t JOIN u ON t.k = u.k) JOIN v ON v.k = t.k",
         {{"(t JOIN u ON t.k = u.k)", "", "", {}, false, true}, {"v", "", "JOIN", {"v.k", "=", "t.k"}}},
         {"v.k", "=", "t.k"}},
        {"UPDATE emp e SET a = 1 WHERE b = 2", {{"emp", "e", ""}}, {"b", "=", "2"}},
    };
    for (const Case &c : cases) {
        Parsed p;
        QList<TkdFromItem> from;
        p.kind = ParseSQL(QString::fromUtf8(c.sql), p.items, p.orders, p.conditions, p.groups, p.havings,
                          QStringLiteral("msg"), p.viewName, &from);
        // Must be an ASSERT, since the loop indexes from by the expected count and would run past
        // the end of a shorter list.
        ASSERT_EQ(from.size(), qsizetype(c.items.size())) << c.sql;
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            const Item &e = c.items[i];
            EXPECT_EQ(from[i].Name, QString::fromUtf8(e.name)) << c.sql;
            EXPECT_EQ(from[i].Alias, QString::fromUtf8(e.alias)) << c.sql;
            EXPECT_EQ(from[i].JoinWord, QString::fromUtf8(e.join)) << c.sql;
            EXPECT_EQ(from[i].OnTokens, e.on) << c.sql;
            EXPECT_EQ(from[i].Using, e.usingJoin) << c.sql;
            EXPECT_EQ(from[i].Parenthesised, e.parenthesised) << c.sql;
        }
        EXPECT_EQ(p.conditions, c.conditions) << c.sql;
    }
    // The table list of the code assist sees every joined table.
    Parsed multi;
    Parse(multi, QStringLiteral("SELECT a FROM t1 JOIN t2 ON t1.k = t2.k LEFT JOIN t3 x ON t2.j = x.j"));
    EXPECT_EQ(Tables(multi), (Pairs{{"t1", ""}, {"t2", ""}, {"t3", "x"}}));
}

// The FROM items come from the one reader of query scopes: the table an INSERT writes, then the
// items of the query its rows come from. They are read before the analysis, so a text it raises
// on still has them (the error locator goes on with them).
TEST(ParseSQL, FromItemsOfAnInsertAndOfATextTheAnalysisRaisesOn)
{
    struct Case {
        const char *sql;
        QStringList items; // name|alias|join word|ON tokens joined by blanks
    };
    // Covers FROM in places that could mislead a simple search: the FROM inside EXTRACT adds no
    // item, and a DELETE's USING table follows the target with an empty join word. The text with a
    // comma in its WHERE is the one that raises and must still give t1.
    const Case cases[] = {
        {"INSERT INTO man.vw (id, m) SELECT a, b FROM \"M_N\".vw x JOIN u ON u.k = x.k",
         {"man.vw|||", "\"M_N\".vw|x||", "u||JOIN|u.k = x.k"}},
        {"INSERT INTO man.vw AS t SELECT * FROM s", {"man.vw|t||", "s|||"}},
        {"SELECT a FROM t1 x WHERE a = 1, b = 2", {"t1|x||"}},
        {"DELETE FROM t USING u WHERE t.k = u.k", {"t|||", "u|||"}},
        {"SELECT a FROM t WHERE EXTRACT(YEAR FROM d) = 1", {"t|||"}},
        {"CREATE VIEW v AS SELECT a FROM t JOIN u ON t.k = u.k", {"t|||", "u||JOIN|t.k = u.k"}},
    };
    for (const Case &c : cases) {
        Parsed p;
        QList<TkdFromItem> from;
        // A raise is accepted and ignored, as only the FROM items are judged here.
        try {
            ParseSQL(QString::fromUtf8(c.sql), p.items, p.orders, p.conditions, p.groups, p.havings,
                     QStringLiteral("msg"), p.viewName, &from);
        } catch (const ESQLParseError &) {
        }
        // Flattens each item to one string, so "JOIN u ON u.k = x.k" becomes "u||JOIN|u.k = x.k"
        // and a failure shows all fields at once.
        QStringList got;
        for (const TkdFromItem &f : from)
            got << f.Name + u'|' + f.Alias + u'|' + f.JoinWord + u'|' + f.OnTokens.join(u' ');
        EXPECT_EQ(got, c.items) << c.sql;
    }
}

// The analysis appends and does not clear, so a caller that reuses a list has to empty it first.
TEST(ParseSQL, AddsToListsItIsGiven)
{
    Parsed p;
    p.items.Add(QStringLiteral("old"), QString());
    Parse(p, QStringLiteral("SELECT a FROM t"));
    EXPECT_EQ(ToPairs(p.items), (Pairs{{"old", ""}, {"a", ""}}));
}

// Pins the growth steps, which depend on the capacity at the moment the list is full. Each loop
// adds just enough entries to pass the next step, so changing a loop bound shifts the expected
// capacities.
TEST(TkdParseList, OperationsAndGrowth)
{
    TkdParseList list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.Add("a", "1"), 0);
    EXPECT_EQ(list.Capacity(), 4);
    // Brings the count to 5, one more than the first capacity of 4, which forces a second step of
    // 4.
    for (int i = 1; i < 5; ++i)
        list.Add(QString::number(i), QString());
    EXPECT_EQ(list.Capacity(), 8);
    for (int i = 5; i < 9; ++i)
        list.Add(QString::number(i), QString());
    EXPECT_EQ(list.Capacity(), 12); // 8 is not above 8: plus 4
    for (int i = 9; i < 13; ++i)
        list.Add(QString::number(i), QString());
    EXPECT_EQ(list.Capacity(), 28); // above 8: plus 16
    // Ends with 77 entries: the 77th no longer fits into 76, and a quarter of 76 is 19, giving 95.
    for (int i = 13; i < 77; ++i)
        list.Add(QString::number(i), QString());
    EXPECT_EQ(list.Capacity(), 76 + 19); // 28, 44, 60, 76, then above 64: plus a quarter
    list.Insert(0, "first", "f");
    EXPECT_EQ(list.ObjectName(0), QStringLiteral("first"));
    // The insert at the front moved "a" from 0 to 1. The search compares name and alias, and the
    // next line shows that case matters.
    EXPECT_EQ(list.IndexOf("a", "1"), 1);
    EXPECT_EQ(list.IndexOf("A", "1"), -1);
    list.Delete(0);
    EXPECT_EQ(list.ObjectName(0), QStringLiteral("a"));
    list.SetAlias(0, "z");
    EXPECT_EQ(list.Alias(0), QStringLiteral("z"));
    const int capacity = list.Capacity();
    list.Delete(0);
    // Delete gives no storage back; Clear, at the end of the test, does and returns the capacity
    // to 0.
    EXPECT_EQ(list.Capacity(), capacity);
    try {
        // Count() is the first index past the end, the nearest one that must be refused. FAIL also
        // leaves the test, so the Clear checks only run once the error was raised.
        list.GetObjectName(list.Count());
        FAIL() << "no error for a bad index";
    } catch (const EListError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(list.Count()));
    }
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

} // namespace

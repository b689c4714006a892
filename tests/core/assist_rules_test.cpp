// Word, token, comment and quoting rules of the SQL editor.
#include "core/kdassist.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace kdassist;

TEST(AssistToken, TokenBeforeCaret)
{
    struct Case { QString row; int caret; QString token; int prefixStart; };
    const Case cases[] = {
        {"select t.", 9, "t.", 9},
        {"select t.c", 10, "t.c", 9},
        {"select ", 7, "", 7},
        {"select", 6, "select", 0},
        {"emp", 2, "emp", 0},                        // caret between «em» and «p»
        {"select public.emp.", 18, "public.emp.", 18},
        {"select \"MyTab\".", 15, "\"MyTab\".", 15},   // the name as written, quotes and all
        {"select \"My Tab\".", 16, "\"My Tab\".", 16}, // a blank inside quotes is part of the name
        {"from \"k.b\".\"pt\".", 17, "\"k.b\".\"pt\".", 17},
        {"from kb.\"My T", 14, "kb.\"My T", 8},       // a quoted part being typed
        {"from kb. pt", 11, "pt", 9},                 // names joined by "." touch it
        {"where 'x'", 9, "", 9},                      // a literal is no name
        {".", 1, ".", 1},
        {"", 0, "", 0},
        {"  abc", 0, "", 0},                         // caret at the start of the row
        {"where e.na", 10, "e.na", 8},
        {"x = 表名", 6, "表名", 4},                    // Japanese names are words
        {"copy t to 'a.csv'.", 18, ".", 18},
    };
    for (const Case &c : cases) {
        const TAssistToken t = CodeAssistToken(c.row, c.caret);
        EXPECT_EQ(t.Text, c.token) << c.row.toStdString() << " @" << c.caret;
        EXPECT_EQ(t.PrefixStart, c.prefixStart) << c.row.toStdString() << " @" << c.caret;
    }
}

// A token split into its parts as the server reads them; the part being typed as typed.
TEST(AssistToken, SplitAsTheServerReadsTheParts)
{
    struct Case { QString token; bool ok; QStringList parts; bool hasPrefix; QString prefix; };
    const Case cases[] = {
        {"t.", true, {"t"}, false, ""},
        {"T.c", true, {"t"}, true, "c"},
        {"\"T\".C", true, {"T"}, true, "C"},               // the prefix stays as typed
        {"ＰＴ.", true, {"ＰＴ"}, false, ""},
        {"\" pt\".", true, {" pt"}, false, ""},
        {"\"k.b\".\"pt\".", true, {"k.b", "pt"}, false, ""},
        {"kb.\"My T", true, {"kb"}, true, "My T"},
        {"\"a\"\"b\".x", true, {"a\"b"}, true, "x"},
        {".", true, {""}, false, ""},                         // the table without an alias
        {".c", true, {""}, true, "c"},
        {"emp", true, {}, true, "emp"},
        {"a..b", false, {}, false, ""},
        {"\"\".", false, {}, false, ""},
    };
    for (const Case &c : cases) {
        const TAssistChain chain = SplitAssistToken(c.token, TNameLength::Utf8());
        EXPECT_EQ(chain.Ok, c.ok) << c.token.toStdString();
        if (!c.ok)
            continue;
        EXPECT_EQ(chain.Parts, c.parts) << c.token.toStdString();
        EXPECT_EQ(chain.HasPrefix, c.hasPrefix) << c.token.toStdString();
        EXPECT_EQ(chain.Prefix, c.prefix) << c.token.toStdString();
    }
}

TEST(AssistWord, WordUnderColumn)
{
    struct Case { QString row; int column; bool found; int start; int length; };
    const Case cases[] = {
        {"select public.emp", 16, true, 14, 3},   // only the part after the dot
        {"select public.emp", 14, false, 0, 0},   // the character before the boundary is "."
        {"select public.emp", 7, false, 0, 0},    // just after a blank
        {"select public.emp", 1, true, 0, 6},
        {"", 1, false, 0, 0},
        {"abc", 0, false, 0, 0},
        {"社員.氏名", 5, true, 3, 2},
    };
    for (const Case &c : cases) {
        int s = -1, n = -1;
        EXPECT_EQ(WordAt(c.row, c.column, &s, &n), c.found) << c.row.toStdString() << " @" << c.column;
        if (c.found) {
            EXPECT_EQ(s, c.start) << c.row.toStdString();
            EXPECT_EQ(n, c.length) << c.row.toStdString();
        }
    }
}

TEST(AssistComment, ToggleRows)
{
    struct Case { QStringList rows; QStringList expected; };
    const Case cases[] = {
        {{"select *", "  from t"}, {"--select *", "--  from t"}},
        {{"--select *", "--  from t"}, {"select *", "  from t"}},
        {{"--a", "b"}, {"----a", "--b"}},
        {{"  --x -- note", "--y"}, {"  x -- note", "y"}},
        {{""}, {"--"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ToggleLineComments(c.rows, {}), c.expected) << c.rows.join('|').toStdString();
}

TEST(AssistComment, BoxAndWrappedRows)
{
    TCommentToggle box;
    box.BoxMode = true;
    box.BoxLeft = 4;
    EXPECT_EQ(ToggleLineComments({"abc defg", "ab", "xyz hij"}, box),
              (QStringList{"abc --defg", "ab", "xyz --hij"}));
    EXPECT_EQ(ToggleLineComments({"abc --defg", "xyz --hij"}, box),
              (QStringList{"abc defg", "xyz hij"}));

    TCommentToggle wrap;
    wrap.WrapByte = 80;
    wrap.TabWidth = 8;
    const QString row79(79, QLatin1Char('x'));
    EXPECT_EQ(ToggleLineComments({row79}, wrap), QStringList{row79});
    EXPECT_EQ(ToggleLineComments({"short"}, wrap), QStringList{"--short"});
    // A row marked as the continuation of a wrapped line is left alone.
    EXPECT_EQ(ToggleLineComments({"a", "b"}, {}, {true, false}), (QStringList{"--a", "b"}));
}

TEST(AssistStatsPack, MultiWordToken)
{
    const QString line = QStringLiteral("Load Profile");
    EXPECT_EQ(TokenStringStatsPack(line, 0, 4), QStringLiteral("Load Profile"));
    EXPECT_EQ(TokenStringStatsPack(line, 5, 7), QStringLiteral("Load Profile"));
    EXPECT_EQ(TokenStringStatsPack(QStringLiteral("Load Profile  x"), 0, 4), QStringLiteral("Load Profile"));
    EXPECT_EQ(TokenStringStatsPack(QStringLiteral("Top 10 Events"), 0, 3), QStringLiteral("Top 1"));
}

TEST(AssistQuote, QuoteForInsert)
{
    struct Case { QString name; QString inserted; };
    const Case cases[] = {
        {"emp_no", "emp_no"},
        {"Emp", "\"Emp\""},
        {"my table", "\"my table\""},
        {"SELECT", "\"SELECT\""},
        {"a-b", "\"a-b\""},
        {"say\"hi", "\"say\"\"hi\""},   // a name holding a double quote is quoted
        {"社員", "社員"},
        {"f(x)", "\"f(x)\""},
        // a catalog name that holds double quotes names itself, never the name inside them
        {"\"Quoted\"", "\"\"\"Quoted\"\"\""},
        {"\"a b\"", "\"\"\"a b\"\"\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QuoteForInsert(c.name), c.inserted) << c.name.toStdString();
}

TEST(AssistFilter, PrefixWithoutCase)
{
    const QStringList captions{"employee", "EMP", "dept", "Emptiness", "xemp"};
    EXPECT_EQ(FilterCandidates(captions, "emp"), (QVector<int>{0, 1, 3}));
    EXPECT_EQ(FilterCandidates(captions, "  EmP "), (QVector<int>{0, 1, 3}));
    EXPECT_EQ(FilterCandidates(captions, ""), (QVector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(FilterCandidates(captions, "zzz").isEmpty());
}

TEST(AssistCase, ConversionKeepsLength)
{
    EXPECT_EQ(ConvertCase("select 'ß' from 表", true), QStringLiteral("SELECT 'ß' FROM 表"));
    EXPECT_EQ(ConvertCase("ABC ｘＹＺ", false), QStringLiteral("abc ｘｙｚ"));
}

namespace {

// A source in short: a table as written, {columns} of a derived table (a star as *[its
// sources]), ? when the text does not tell its columns, nothing for no source; the renames of
// a column list in parentheses.
QString Describe(const TAssistSource &s)
{
    QString out;
    switch (s.Kind) {
    case TAssistSource::TKind::None:
        return QString();
    case TAssistSource::TKind::Unknown:
        out = QStringLiteral("?");
        break;
    case TAssistSource::TKind::Relation:
        out = s.Relation;
        break;
    case TAssistSource::TKind::Derived: {
        QStringList columns;
        for (const TAssistSource::TColumn &c : s.Columns) {
            if (!c.Name.isEmpty()) {
                columns << c.Name;
                continue;
            }
            QStringList from;
            for (const TAssistSource &f : c.From)
                from << Describe(f);
            columns << QStringLiteral("*[") + from.join(u';') + u']';
        }
        out = u'{' + columns.join(u',') + u'}';
        break;
    }
    }
    if (!s.Renames.isEmpty())
        out += u'(' + s.Renames.join(u',') + u')';
    return out;
}

} // namespace

// What `x.` names where the caret (§) stands, as the server resolves it: the FROM items of the
// caret's own query level (an alias first, else an item without an alias by its own table
// name), then those of the levels around it, a FROM item written as one name being a CTE when
// one is in scope; a qualifier that no FROM item has may name a CTE in scope. Names compared as
// the server reads them.
TEST(AssistScope, AQualifierNamesWhatTheServerResolvesItToAtTheCaret)
{
    struct Case { QString text, qualifier, expected; };
    const Case cases[] = {
        // aliases and unaliased items, as written
        {"SELECT * FROM hr.\"社員\" AS s WHERE s.§", "s", "hr.\"社員\""},
        {"SELECT * FROM hr.emp AS S WHERE s.§", "s", "hr.emp"},
        {"SELECT x.§ FROM \"k.b\".\"pt\" x", "x", "\"k.b\".\"pt\""},
        {"SELECT y.§ FROM \" pt\" y", "y", "\" pt\""},
        {"SELECT x.§ FROM ＰＴ x", "x", "ＰＴ"},
        {"SELECT X.§ FROM pt x, \"PT\" \"X\"", "x", "pt"},
        {"SELECT \"X\".§ FROM pt x, \"PT\" \"X\"", "X", "\"PT\""},
        {"SELECT \"X\".§ FROM pt x", "X", ""},
        {"SELECT \"C D\".§ FROM \"a b\" a JOIN \"c d\" AS \"C D\" ON 1=1", "C D", "\"c d\""},
        {"SELECT z.§ FROM a JOIN b ON a.i = b.i, c /* cc */ z WHERE 1=1", "z", "c"},
        {"SELECT x.§ FROM t /* FROM u x */ x", "x", "t"},
        {"SELECT .§ FROM emp WHERE 1=1", "", "emp"},
        {"UPDATE emp e SET a = e.§", "e", "emp"},
        {"DELETE FROM t USING u x WHERE x.§", "x", "u"},
        {"SELECT x.§ FROM u WHERE a = 'FROM t x'", "x", ""},
        {"SELECT tb.§ FROM \"QZ\".tb", "tb", "\"QZ\".tb"},
        {"SELECT b.§ FROM t.b", "b", "t.b"},
        {"SELECT b.§ FROM t.B", "b", "t.B"},
        {"SELECT \"B\".§ FROM t.B", "B", ""},
        {"SELECT q.§ FROM db.s.q", "q", "db.s.q"},
        {"SELECT x.§ FROM t AS x(a, b)", "x", "t(a,b)"},
        // an alias hides its item's own name, and wins over another item's name
        {"SELECT tb.§ FROM qz.tb z", "tb", ""},
        {"SELECT z.§ FROM z, qz.TB z", "z", "qz.TB"},
        {"SELECT a.§ FROM (a JOIN b ON true) JOIN c ON true", "a", "a"},
        // the item being typed is no item: its schema is not a table of the statement
        {"SELECT * FROM s1.§", "s1", ""},
        {"SELECT * FROM t JOIN s1.§ ON 1=1", "s1", ""},
        {"SELECT * FROM t, \"S 1\".§", "S 1", ""},
        {"SELECT * FROM s1.ab§", "s1", ""},
        // the caret's own level first, then the levels around it
        {"SELECT * FROM a x WHERE EXISTS (SELECT 1 FROM y x WHERE x.§)", "x", "y"},
        {"SELECT * FROM a x WHERE EXISTS (SELECT 1 FROM y z WHERE x.§)", "x", "a"},
        {"SELECT x.§ FROM t x, (SELECT * FROM u x) s", "x", "t"},
        {"SELECT x.§ FROM (SELECT * FROM u x) s", "x", ""},
        {"SELECT q.§ FROM (SELECT 1 FROM t q) q2, u", "q", ""},
        {"SELECT x.§ FROM t x UNION SELECT 1 FROM u x", "x", "t"},
        {"SELECT 1 FROM t x UNION ALL SELECT x.§ FROM u x", "x", "u"},
        // a subquery in FROM sees the levels around its own only with LATERAL, a CTE never
        {"SELECT * FROM t x, (SELECT x.§) s", "x", ""},
        {"SELECT * FROM t x, LATERAL (SELECT x.§) s", "x", "t"},
        {"SELECT * FROM a x WHERE EXISTS (SELECT * FROM (SELECT x.§) s)", "x", "a"},
        {"WITH c AS (SELECT x.§) SELECT * FROM t x", "x", ""},
        // one statement at a time; a routine's body is a statement of its own
        {"SELECT x.§ FROM t x; SELECT 1 FROM u x", "x", "t"},
        {"SELECT 1 FROM t x; SELECT x.§ FROM u x", "x", "u"},
        {"SELECT x.§; SELECT 1 FROM u x", "x", ""},
        {"CREATE FUNCTION f() RETURNS int LANGUAGE sql AS $$ SELECT x.§ FROM t x $$", "x", "t"},
        // CTEs: the name in FROM, or the name alone before its FROM item is written
        {"WITH vw AS (SELECT a, b AS c FROM t) SELECT vw.§ FROM vw", "vw", "{a,c}"},
        {"WITH vw AS (SELECT 1 AS n) SELECT vw.§", "vw", "{n}"},
        {"WITH vw AS (SELECT 1 AS n) SELECT vw.§ FROM public.vw", "vw", "public.vw"},
        {"WITH vw AS (SELECT 1 AS n) SELECT vw.§ FROM tab vw", "vw", "tab"},
        {"WITH vw(x, y) AS (SELECT a, b, c FROM t) SELECT vw.§ FROM vw", "vw", "{a,b,c}(x,y)"},
        {"WITH vw(x) AS (SELECT a, b FROM t) SELECT v.§ FROM vw AS v(p)", "v", "{a,b}(p)"},
        {"WITH a AS (SELECT 1 AS p), b AS (SELECT a.§ FROM a) SELECT 1", "a", "{p}"},
        {"WITH b AS (SELECT a.§ FROM a), a AS (SELECT 1 AS p) SELECT 1", "a", "a"},
        {"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT r.§ FROM r) SELECT 1", "r", "{?column?}(n)"},
        {"WITH c AS (SELECT 1 AS k) SELECT * FROM t WHERE EXISTS (SELECT 1 FROM c WHERE c.§)", "c", "{k}"},
        {"WITH c AS (SELECT 1 AS k) SELECT * FROM (WITH c AS (SELECT 2 AS j) SELECT c.§ FROM c) s", "c", "{j}"},
        {"WITH d AS (DELETE FROM t RETURNING a, b) SELECT d.§ FROM d", "d", "{a,b}"},
        // the table an INSERT writes is seen by ON CONFLICT and RETURNING only, never by the
        // query of its rows; UPDATE, DELETE and MERGE see theirs in their own clauses
        {"INSERT INTO man.vw SELECT vw.§ FROM \"M_N\".vw", "vw", "\"M_N\".vw"},
        {"INSERT INTO man.vw (id, m) SELECT vw.§ FROM \"M_N\".vw", "vw", "\"M_N\".vw"},
        {"INSERT INTO man.vw(id, m) SELECT x.§ FROM t x", "x", "t"},
        {"INSERT INTO man.vw (SELECT vw.§ FROM \"M_N\".vw)", "vw", "\"M_N\".vw"},
        {"WITH vw AS (SELECT 1 AS n) INSERT INTO man.vw SELECT vw.§ FROM vw", "vw", "{n}"},
        {"WITH vw AS (SELECT 1 AS n) INSERT INTO man.vw (id) SELECT vw.§", "vw", "{n}"},
        {"INSERT INTO man.vw SELECT vw.§ FROM t", "vw", ""},
        {"INSERT INTO man.vw OVERRIDING SYSTEM VALUE SELECT vw.§ FROM t", "vw", ""},
        {"INSERT INTO man.vw VALUES (1) RETURNING vw.§", "vw", "man.vw"},
        {"INSERT INTO man.vw AS v (id) VALUES (1) RETURNING v.§", "v", "man.vw"},
        {"INSERT INTO man.vw SELECT * FROM t ON CONFLICT (id) DO UPDATE SET m = vw.§", "vw", "man.vw"},
        {"INSERT INTO man.vw SELECT * FROM t ON CONFLICT (id) DO UPDATE SET m = t.§", "t", ""},
        {"MERGE INTO t USING (SELECT t.§ FROM u) s ON true WHEN MATCHED THEN DELETE", "t", ""},
        {"MERGE INTO t x USING u s ON s.k = x.§ WHEN MATCHED THEN DELETE", "x", "t"},
        {"UPDATE t SET a = 1 FROM (SELECT t.§ FROM u) s", "t", ""},
        {"DELETE FROM t WHERE EXISTS (SELECT 1 FROM u WHERE u.k = t.§)", "t", "t"},
        // the table a statement writes is a table even where a CTE of its name is in scope;
        // the CTE stays one elsewhere
        {"WITH t AS (SELECT 1 AS q) UPDATE t SET a = 2 WHERE t.§", "t", "t"},
        {"WITH t AS (SELECT 1 AS q) UPDATE t SET a = t.§", "t", "t"},
        {"WITH t AS (SELECT 1 AS q) DELETE FROM t WHERE t.§", "t", "t"},
        {"WITH t AS (SELECT 1 AS q) INSERT INTO t VALUES (1) RETURNING t.§", "t", "t"},
        {"WITH t AS (SELECT 1 AS q) MERGE INTO t USING u ON u.k = t.§ WHEN MATCHED THEN DELETE", "t", "t"},
        {"WITH t AS (SELECT 1 AS q) UPDATE x SET a = 1 FROM t WHERE t.§", "t", "{q}"},
        {"WITH t AS (SELECT 1 AS q) INSERT INTO x SELECT t.§ FROM t", "t", "{q}"},
        // excluded in ON CONFLICT … DO UPDATE: the row proposed for insertion, of the table
        // written (also under its alias, in a subquery there, and beside a CTE named so); not
        // before DO UPDATE, not in RETURNING
        {"INSERT INTO man.vw VALUES (1) ON CONFLICT (id) DO UPDATE SET m = excluded.§", "excluded", "man.vw"},
        {"INSERT INTO man.vw AS v VALUES (1) ON CONFLICT (id) DO UPDATE SET m = 1 WHERE excluded.§", "excluded", "man.vw"},
        {"INSERT INTO man.vw VALUES (1) ON CONFLICT (id) DO UPDATE SET m = (SELECT excluded.§)", "excluded", "man.vw"},
        {"INSERT INTO man.vw VALUES (1) ON CONFLICT (id) DO UPDATE SET m = (SELECT excluded.§ FROM u excluded)", "excluded", "u"},
        {"WITH excluded AS (SELECT 1 AS zz) INSERT INTO man.vw VALUES (1) ON CONFLICT (id) DO UPDATE SET m = excluded.§",
         "excluded", "man.vw"},
        {"WITH excluded AS (SELECT 1 AS zz) INSERT INTO man.vw VALUES (1) ON CONFLICT (id) DO UPDATE SET m = 1 "
         "RETURNING excluded.§",
         "excluded", "{zz}"},
        {"INSERT INTO man.vw VALUES (1) ON CONFLICT (id) DO UPDATE SET m = 1 RETURNING excluded.§", "excluded", ""},
        {"INSERT INTO man.vw VALUES (1) ON CONFLICT (id) DO NOTHING RETURNING excluded.§", "excluded", ""},
        {"INSERT INTO man.vw SELECT excluded.§ FROM t ON CONFLICT (id) DO UPDATE SET m = 1", "excluded", ""},
        {"UPDATE t SET a = excluded.§", "excluded", ""},
        // the output names of a derived table, as the server gives them
        {"SELECT s.§ FROM (SELECT a, u.b, c + 1 AS d, count(*), e::int, 'x'::text, 1::int, f(x)::text, "
         "CAST(g AS bigint), (h), true, x y, 2 AS \"Z\" FROM u) s",
         "s", "{a,b,d,count,e,text,int4,f,int8,h,bool,y,Z}"},
        {"SELECT s.§ FROM (SELECT a + b::int, c.d e, CASE WHEN a THEN 1 END, (SELECT max(a) AS m FROM t), "
         "EXISTS (SELECT 1), NULL FROM u c) s",
         "s", "{?column?,e,case,m,exists,?column?}"},
        {"SELECT s.§ FROM (SELECT * FROM u, v w) s", "s", "{*[u;v]}"},
        {"SELECT s.§ FROM (SELECT w.*, 1 one FROM u, v w) s", "s", "{*[v],one}"},
        {"SELECT s.§ FROM (SELECT DISTINCT ON (a) a, b FROM t) s", "s", "{a,b}"},
        {"SELECT s.§ FROM (SELECT a FROM t UNION SELECT b FROM u) s", "s", "{a}"},
        {"SELECT s.§ FROM (TABLE t) s", "s", "{*[t]}"},
        {"SELECT v.§ FROM (VALUES (1, 'a'), (2, 'b')) v", "v", "{column1,column2}"},
        {"SELECT v.§ FROM (VALUES (f(1, 2), 'a')) AS v(n, s)", "v", "{column1,column2}(n,s)"},
        // a function in FROM: its columns only where its alias names them
        {"SELECT g.§ FROM generate_series(1, 3) g", "g", "?"},
        {"SELECT g.§ FROM generate_series(1, 3) AS g(n)", "g", "{n}"},
        {"SELECT generate_series.§ FROM generate_series(1, 3)", "generate_series", "?"},
    };
    for (const Case &c : cases) {
        const qsizetype caret = c.text.indexOf(u'§');
        ASSERT_GE(caret, 0) << c.text.toStdString();
        QString text = c.text;
        text.remove(caret, 1);
        EXPECT_EQ(Describe(ResolveQualifier(text, caret, c.qualifier, TNameLength::Utf8())), c.expected)
            << c.text.toStdString();
    }
}

// Parentheses nested far deeper than anyone writes them (a generated text) are read to a bound
// and leave the levels outside them as they are.
TEST(AssistScope, DeeplyNestedParenthesesAreReadToABound)
{
    const QString text = QStringLiteral("SELECT x. FROM t x WHERE ") + QString(100000, u'(') + u'1'
                         + QString(100000, u')');
    const TAssistSource s = ResolveQualifier(text, 9, QStringLiteral("x"), TNameLength::Utf8());
    EXPECT_EQ(s.Kind, TAssistSource::TKind::Relation);
    EXPECT_EQ(s.Relation, QStringLiteral("t"));
}

// A CTE whose columns are its own ends: the reading stops at a bound.
TEST(AssistScope, ACteThatTakesItsOwnColumnsEnds)
{
    const QString text = QStringLiteral("WITH RECURSIVE r AS (SELECT * FROM r) SELECT r. FROM r");
    const TAssistSource s = ResolveQualifier(text, text.indexOf(u"r. ") + 2, QStringLiteral("r"), TNameLength::Utf8());
    EXPECT_EQ(s.Kind, TAssistSource::TKind::Derived);
}

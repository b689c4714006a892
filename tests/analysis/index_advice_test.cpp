// The index adviser's analysis without a server: plan lines, names, statement checks, the
// condition list, the proposals over a fake catalog, the time comparison and the report.
#include "analysis/index_advice.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

// PlanIndexName reads one line of the plan's text form and returns the scanned index, or nullopt
// when the line names none. A Bitmap Heap Scan also has "on <name>", but that name is the table,
// so it must yield nothing.
TEST(IndexAdvice, PlanLinesNameTheIndexTheyScan)
{
    struct Case { const char *line; std::optional<QString> name; };
    // The quoted names are the hard rows: the word on, a blank or a parenthesis inside the quotes
    // must not end the name, and a doubled quote comes back as one. The ix_e row has no cost part,
    // so the end of the line has to end a name as well.
    const Case cases[] = {
        {"Index Scan using t_pkey on t  (cost=0.15..8.17 rows=1 width=4)", QStringLiteral("t_pkey")},
        {"  ->  Index Only Scan using ix_a on t  (cost=0.15..4.17 rows=1 width=4)", QStringLiteral("ix_a")},
        {"Index Scan Backward using ix_b on s.t t1  (cost=0.29..40.29 rows=1000 width=8)", QStringLiteral("ix_b")},
        {"Index Only Scan Backward using ix_c on t  (actual time=0.01..0.02 rows=1 loops=1)", QStringLiteral("ix_c")},
        {"->  Bitmap Index Scan on ix_d  (cost=0.00..4.29 rows=1 width=0)", QStringLiteral("ix_d")},
        {"Bitmap Index Scan on ix_e", QStringLiteral("ix_e")},
        {"Index Scan using \"Mixed \"\"on\"\" Ix\" on t  (cost=0.15..8.17 rows=1 width=4)", QStringLiteral("Mixed \"on\" Ix")},
        {"->  Bitmap Index Scan on \"社員 (名)\"  (cost=0.00..4.29 rows=1 width=0)", QStringLiteral("社員 (名)")},
        {"Seq Scan on t  (cost=0.00..35.50 rows=2550 width=4)", std::nullopt},
        {"Bitmap Heap Scan on t  (cost=4.29..14.30 rows=1 width=4)", std::nullopt},
        {"Execution Time: 0.050 ms", std::nullopt},
    };
    // The table holds UTF-8 bytes, hence fromUtf8 for the Japanese name; the streamed line tells
    // which row failed, as all rows share one expectation.
    for (const Case &c : cases)
        EXPECT_EQ(PlanIndexName(QString::fromUtf8(c.line)), c.name) << c.line;
}

// Names from the statement are compared with the names the catalog stores, so quoting and case
// have to be resolved in the way the server does it.
TEST(IndexAdvice, NamesTakeTheirCatalogForm)
{
    // ExtractDQuote only takes off the outer quotes and halves the doubled ones; the case of the
    // text is not its concern.
    EXPECT_EQ(ExtractDQuote("\"A\"\"b\""), "A\"b");
    EXPECT_EQ(ExtractDQuote("abc"), "abc");
    // EraseStr also drops a trailing semicolon and lowers a name that was not quoted. Quotes keep
    // the case, even with the semicolon standing after them.
    EXPECT_EQ(EraseStr("MixedCase;"), "mixedcase");
    EXPECT_EQ(EraseStr("\"MixedCase\";"), "MixedCase");
    EXPECT_EQ(EraseStr("\"社員\""), "社員");
    EXPECT_EQ(EraseStr("ＰＴ"), "ＰＴ") << "full-width letters are no A-Z";
    // Folding goes letter by letter: the ASCII P becomes p while the full-width letter beside it
    // stays.
    EXPECT_EQ(EraseStr("PＴ;"), "pＴ");

    // Only the dot between the two quoted parts separates schema from table; the dots within the
    // quotes belong to the names. The unquoted alias E is folded to e, and the login schema passed
    // as third argument is not used because the text names a schema itself.
    const TAdviceTable q = ResolveAdviceTable("\"HR.x\".\"Emp.1\"", "E", "Login", TNameLength::Utf8());
    EXPECT_EQ(q.Schema, "HR.x");
    EXPECT_EQ(q.Table, "Emp.1");
    EXPECT_EQ(q.Alias, "e");
    EXPECT_TRUE(q.Qualified);
    // Without a schema in the text the login schema fills in. It is already in catalog form, so
    // folding it like the table name would point to another schema. NodeText then shows the table
    // alone.
    const TAdviceTable u = ResolveAdviceTable("Orders", "", "LoginSchema", TNameLength::Utf8());
    EXPECT_EQ(u.Schema, "LoginSchema") << "the login schema as stored";
    EXPECT_EQ(u.Table, "orders");
    EXPECT_EQ(u.NodeText(), "orders");

}

TEST(IndexAdvice, NormalisedConstantsBecomeVariables)
{
    // Only a parameter in plain SQL text is rewritten; the same characters in a literal, a quoted
    // name or a comment stay. $10 has to be read with all its digits, or it would come out as :p1
    // followed by a 0.
    EXPECT_EQ(PositionalParamsAsVariables("SELECT * FROM t WHERE a = $1 AND b IN ($2, $10) AND c = '$3' AND \"$4\" = 1 -- $5"),
              "SELECT * FROM t WHERE a = :p1 AND b IN (:p2, :p10) AND c = '$3' AND \"$4\" = 1 -- $5");
    // A dollar-quoted body is a literal too, so its $1 is text and no parameter.
    EXPECT_EQ(PositionalParamsAsVariables("SELECT $$a $1$$"), "SELECT $$a $1$$");
}

TEST(IndexAdvice, StatementChecksRefuseWhatWouldChangeTheSchemaOrData)
{
    // The statement's kind is the first gate: SELECT, UPDATE and DELETE pass, while INSERT and a
    // view's creation do not.
    EXPECT_TRUE(AdvisableKind(TkdSQLType::sqltSelect));
    EXPECT_TRUE(AdvisableKind(TkdSQLType::sqltUpdate));
    EXPECT_TRUE(AdvisableKind(TkdSQLType::sqltDelete));
    EXPECT_FALSE(AdvisableKind(TkdSQLType::sqltInsert));
    EXPECT_FALSE(AdvisableKind(TkdSQLType::sqltCreateView));
    struct Case { const char *text; bool refused; };
    // The second gate looks for whole words and does not parse, so it errs towards refusal: create
    // as a column alias or DROP in a comment is enough. A line break or a comment sign bounds a
    // word like a blank does, whereas created or dropped merely contains one and passes.
    const Case cases[] = {
        {"SELECT a AS create FROM t", true},
        {"SELECT * INTO x FROM t", true},
        {"select a\r\ninto y from t", true},
        {"DELETE FROM t WHERE a IN (SELECT a FROM u)/*DROP*/", true},
        {"SELECT*FROM t", false},
        {"SELECT created, dropped, inserted FROM t", false},
        {"UPDATE t SET a = 1 WHERE b = 2", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HasRefusedWord(QString::fromUtf8(c.text)), c.refused) << c.text;
}

// The list keeps one entry for each token, operators and constants included, so an entry's
// position equals its token's position: 11 tokens give 11 entries.
TEST(IndexAdvice, ConditionListCountsOrGroups)
{
    const QList<TAdviceCondition> list = BuildConditionList({"x.A", "=", "1", "AND", "b", "=", "2", "or", "\"C\"", ">", "3"}, TNameLength::Utf8());
    ASSERT_EQ(list.size(), 11);
    // "x.A" is split into the qualifier x and the folded name a; the number is the OR group, which
    // starts at 0.
    EXPECT_EQ(list.at(0), (TAdviceCondition{"x", 0, "a", false}));
    EXPECT_EQ(list.at(4), (TAdviceCondition{"", 0, "b", false}));
    EXPECT_EQ(list.at(7), (TAdviceCondition{"", 1, "or", false})) << "the OR token opens the new group";
    // Everything after the OR stays in group 1, and the quoted C keeps its case.
    EXPECT_EQ(list.at(8), (TAdviceCondition{"", 1, "C", false}));
}

// A catalog of tables and their columns.
class FakeLookup : public TAdviceLookup
{
public:
    QMap<QString, QStringList> Columns; // "schema.table" → columns
    // Counts the calls of ColumnsAmong, so that a test can hold the number of catalog queries to a
    // limit.
    int ColumnQuestions = 0;
    QString Encoding = "UTF8"; // the database's encoding
    // Worked out from Encoding at each call, so a test can switch the encoding between two
    // proposals on the same catalog.
    TNameLength NameLength() const override { return TNameLength::OfEncoding(Encoding); }
    bool TableExists(const QString &Schema, const QString &Table) override
    {
        return Columns.contains(Schema + "." + Table);
    }
    QSet<QString> Held; // "schema.name" of every name the schemas hold
    bool SchemaHolds(const QString &Schema, const QString &Name) override { return Held.contains(Schema + "." + Name); }
    // Answers for a whole list of names in one call and returns those the table has. A table
    // missing from Columns gives an empty set, because value() falls back to an empty list and
    // adds no key.
    QSet<QString> ColumnsAmong(const QString &Schema, const QString &Table, const QStringList &Names) override
    {
        ++ColumnQuestions;
        QSet<QString> out;
        for (const QString &n : Names)
            if (Columns.value(Schema + "." + Table).contains(n))
                out << n;
        return out;
    }
};

// One proposal together with its table's node text, flattened so that a test can compare a
// complete result with one literal list.
struct Flat {
    QString Table, Name, Columns;
    bool Covered;
    bool operator==(const Flat &) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Flat;
// without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Flat &f, std::ostream *os)
{
    *os << f.Table.toStdString() << ":" << f.Name.toStdString() << "(" << f.Columns.toStdString() << ")"
        << (f.Covered ? " covered" : "");
}

// Runs the path from texts to proposals: table references, then the condition list, then
// BuildProposals. The result keeps the order of the tables and, within each, of its proposals, and
// the expectations rely on that order.
QList<Flat> Propose(const QStringList &Tables, const QStringList &Tokens, int ColCount, FakeLookup &Lookup,
                    const QList<TExistingTable> &Existing = {})
{
    QList<TAdviceTable> refs;
    for (const QString &t : Tables) {
        // An entry is "table" or "table alias", cut at the blank, so a table name given here
        // cannot contain one.
        const QStringList p = t.split(' ');
        // The login schema is "s", which is why an unqualified t is looked up as "s.t" in the fake
        // catalog.
        refs << ResolveAdviceTable(p.at(0), p.size() > 1 ? p.at(1) : QString(), "s", Lookup.NameLength());
    }
    QList<TAdviceCondition> list = BuildConditionList(Tokens, Lookup.NameLength());
    QList<Flat> out;
    for (const TProposalTable &t : BuildProposals(refs, list, ColCount, Existing, Lookup))
        for (const TProposal &p : t.Items)
            out << Flat{t.Ref.NodeText(), p.Name, p.Columns, p.Covered};
    return out;
}

TEST(IndexAdvice, ProposalsFollowTheConditionsAndColumnCount)
{
    FakeLookup cat;
    cat.Columns["s.t"] = QStringList{"a", "b", "c"};
    cat.Columns["s.u"] = QStringList{"a", "d"};
    const QStringList ab{"a", "=", "1", "AND", "b", "=", "2"};
    struct Case { const char *name; QStringList tables; QStringList tokens; int cols; QList<Flat> want; };
    // Each candidate column leads one index, and the columns after it fill up to ColCount,
    // wrapping round at the end: a, b, c with 2 columns give (a, b), (b, c), (c, a). The cycle
    // stays within an OR group, so "a = 1 OR b = 2" gives a and b singly, though the name numbers
    // run on over the table.
    const Case cases[] = {
        {"two columns, ColCount 2", {"t"}, ab, 2, {{"t", "IDX_t", "a, b", false}, {"t", "IDX_t2", "b, a", false}}},
        {"ColCount 1", {"t"}, ab, 1, {{"t", "IDX_t", "a", false}, {"t", "IDX_t2", "b", false}}},
        {"ColCount 3 never exceeds the candidates", {"t"}, ab, 3, {{"t", "IDX_t", "a, b", false}, {"t", "IDX_t2", "b, a", false}}},
        {"three candidates cycle", {"t"}, {"a", "=", "1", "AND", "b", "=", "2", "AND", "c", "=", "3"}, 2,
         {{"t", "IDX_t", "a, b", false}, {"t", "IDX_t2", "b, c", false}, {"t", "IDX_t3", "c, a", false}}},
        {"OR splits the groups", {"t"}, {"a", "=", "1", "OR", "b", "=", "2"}, 2,
         {{"t", "IDX_t", "a", false}, {"t", "IDX_t2", "b", false}}},
        {"a parenthesised condition is one token", {"t"}, {"(a = 1 AND b = 2)"}, 2, {}},
        {"duplicates and case count once", {"t"}, {"a", "=", "1", "AND", "A", "<", "5", "AND", "\"a\"", ">", "0"}, 2,
         {{"t", "IDX_t", "a", false}}},
        {"the first table wins", {"t", "u"}, {"a", "=", "1", "AND", "d", "=", "2"}, 2,
         {{"t", "IDX_t", "a", false}, {"u", "IDX_u", "d", false}}},
        {"an alias matches without a catalog check", {"t x"}, {"x.zz", "=", "1", "AND", "t.a", "=", "2"}, 2,
         {{"t", "IDX_t", "zz", false}}},
        {"no alias: the table name qualifies", {"t"}, {"t.a", "=", "1"}, 2, {{"t", "IDX_t", "a", false}}},
        {"a table that does not exist proposes nothing", {"v"}, ab, 2, {}},
        {"a qualified table keeps its schema in the node", {"S.T"}, ab, 1,
         {{"s.t", "IDX_t", "a", false}, {"s.t", "IDX_t2", "b", false}}},
    };
    // In "the first table wins", a exists in both t and u and goes to t alone, leaving d for u. In
    // the alias row zz is proposed although the catalog lacks it, while t.a is dropped because the
    // table goes by its alias x.
    for (const Case &c : cases)
        EXPECT_EQ(Propose(c.tables, c.tokens, c.cols, cat), c.want) << c.name;
}

// A long condition must not cost a query for each of its names.
TEST(IndexAdvice, CatalogQuestionsArePerTableNotPerToken)
{
    FakeLookup cat;
    cat.Columns["s.t"] = QStringList{"a"};
    cat.Columns["s.u"] = QStringList{"b"};
    QStringList tokens;
    for (int i = 0; i < 200; ++i)
        tokens << QString("c%1").arg(i) << "=" << "1" << "AND";
    // The 200 names before these are in neither table; a and b are in one each, so both tables
    // have to be asked.
    tokens << "a" << "=" << "b";
    Propose({"t", "u"}, tokens, 2, cat);
    // Two tables, two questions, however many tokens there are.
    EXPECT_EQ(cat.ColumnQuestions, 2);
}

TEST(IndexAdvice, ExistingIndexesCoverAndNameProposals)
{
    FakeLookup cat;
    cat.Columns["s.t"] = QStringList{"a", "b"};
    TExistingTable t{ResolveAdviceTable("t", "", "s", TNameLength::Utf8()), {}};
    // The fourth value is the text shown and the fifth the key columns that are compared; the last
    // two flags that matter here are the sixth, whether the plan used the index, and the eighth,
    // whether it is a plain btree.
    TExistingIndex ab{"s", "ix_ab", true, "a, b", "a, b", false, 0, true};
    TExistingIndex taken{"s", "IDX_t", false, "b", "b", true, 0, true};
    TExistingIndex incl{"s", "ix_a_incl", false, "a INCLUDE (b)", "a", false, 0, true};
    t.Indexes = {ab, taken, incl};
    // Proposal (a, b) meets ix_ab and takes over that index's name. (b, a) meets none, since
    // column order counts, and its name has to step past the existing IDX_t to IDX_t2.
    const QList<Flat> got = Propose({"t"}, {"a", "=", "1", "AND", "b", "=", "2"}, 2, cat, {t});
    EXPECT_EQ(got, (QList<Flat>{{"t", "ix_ab", "a, b", true}, {"t", "IDX_t2", "b, a", false}}))
        << "a UNIQUE index on the same columns covers; the reversed set does not; IDX_t is taken";

    // An index on (a) INCLUDE (b) is an index on a: it covers a, never a, b.
    TExistingTable only{ResolveAdviceTable("t", "", "s", TNameLength::Utf8()), {incl}};
    EXPECT_EQ(Propose({"t"}, {"a", "=", "1", "AND", "b", "=", "2"}, 2, cat, {only}),
              (QList<Flat>{{"t", "IDX_t", "a, b", false}, {"t", "IDX_t2", "b, a", false}}));
    // With a as the only candidate the proposal is (a) despite ColCount 2, and that equals the key
    // columns of ix_a_incl.
    EXPECT_EQ(Propose({"t"}, {"a", "=", "1"}, 2, cat, {only}), (QList<Flat>{{"t", "ix_a_incl", "a", true}}));
}

// An index on the proposal's columns covers it when it serves what the proposal would (a
// plain btree), or when the plan used it: a partial index whose predicate the statement does
// not imply, a hash index under a range condition, an index of a pattern operator class are
// no cover unless the planner took them.
TEST(IndexAdvice, OnlyAPlainBtreeOrAnIndexThePlanUsedCoversAProposal)
{
    FakeLookup cat;
    cat.Columns["s.t"] = QStringList{"a"};
    struct Case {
        const char *what;
        bool plain, used, covered;
    };
    // The rows cover all four combinations of plain and used; the proposal is covered when at
    // least one of them is true.
    const Case cases[] = {
        {"a plain btree the plan did not use (a small table read whole)", true, false, true},
        {"a plain btree the plan used", true, true, true},
        {"a partial, hash or pattern index the plan did not use", false, false, false},
        {"a partial, hash or pattern index the plan used", false, true, true},
    };
    for (const Case &c : cases) {
        TExistingTable t{ResolveAdviceTable("t", "", "s", TNameLength::Utf8()), {}};
        t.Indexes = {TExistingIndex{"s", "ix_a", false, "a", "a", c.used, 0, c.plain}};
        // A range condition is used on purpose, being one a hash index cannot serve. A covered
        // proposal bears the existing index's name, an uncovered one the generated IDX_t.
        const QList<Flat> got = Propose({"t"}, {"a", "<", "1"}, 1, cat, {t});
        EXPECT_EQ(got, (QList<Flat>{c.covered ? Flat{"t", "ix_a", "a", true} : Flat{"t", "IDX_t", "a", false}})) << c.what;
    }
}

// The plan's indexes in JSON, each with its table's schema: the same index name in two
// schemas is two indexes.
TEST(IndexAdvice, PlanIndexesCarryTheirTablesSchema)
{
    struct Case {
        const char *what;
        QString json;
        QList<TPlanIndex> want;
    };
    // A Bitmap Index Scan node has neither table nor schema of its own, so the schema must be
    // carried down from the heap scan through any BitmapAnd between them. Indexes are listed in
    // the order they are met, and text that is not JSON gives an empty list instead of an error.
    const Case cases[] = {
        {"an index scan",
         R"([{"Plan": {"Node Type": "Index Scan", "Index Name": "orders_pkey", "Relation Name": "orders", "Schema": "crud"}}])",
         {{"crud", "orders_pkey"}}},
        {"a join: one schema's index scanned, the other's table read whole",
         R"([{"Plan": {"Node Type": "Nested Loop", "Plans": [
              {"Node Type": "Index Only Scan", "Index Name": "orders_pkey", "Relation Name": "orders", "Schema": "crud"},
              {"Node Type": "Seq Scan", "Relation Name": "orders", "Schema": "public"}]}}])",
         {{"crud", "orders_pkey"}}},
        {"bitmap index scans take the heap scan's schema, below BitmapAnd too",
         R"([{"Plan": {"Node Type": "Bitmap Heap Scan", "Relation Name": "請求書", "Schema": "経理", "Plans": [
              {"Node Type": "BitmapAnd", "Plans": [
                {"Node Type": "Bitmap Index Scan", "Index Name": "ix \"a\""},
                {"Node Type": "Bitmap Index Scan", "Index Name": "ix_b"}]}]}}])",
         {{"経理", "ix \"a\""}, {"経理", "ix_b"}}},
        {"subplans and the target of a DELETE, each index once",
         R"([{"Plan": {"Node Type": "ModifyTable", "Relation Name": "t", "Schema": "s", "Plans": [
              {"Node Type": "Index Scan", "Index Name": "ix_t", "Relation Name": "t", "Schema": "s"},
              {"Node Type": "Index Scan", "Parent Relationship": "SubPlan", "Index Name": "ix_t", "Relation Name": "t",
               "Schema": "s"}]}}])",
         {{"s", "ix_t"}}},
        {"no plan", "Seq Scan on t", {}},
        {"empty", "", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlanIndexes(c.json), c.want) << c.what;

    // The plan may call the session's temporary schema pg_temp while the catalog has a numbered
    // name such as pg_temp_7, so the two must match; otherwise schema and index name both have to
    // be equal.
    const QList<TPlanIndex> used = {{"crud", "orders_pkey"}, {"pg_temp", "tmp_pkey"}};
    EXPECT_TRUE(PlanUsesIndex(used, "crud", "orders_pkey"));
    EXPECT_FALSE(PlanUsesIndex(used, "public", "orders_pkey")) << "the same name in another schema";
    EXPECT_TRUE(PlanUsesIndex(used, "pg_temp_7", "tmp_pkey")) << "the session's temporary schema";
    EXPECT_FALSE(PlanUsesIndex(used, "public", "tmp_pkey"));
}

// An expression index shows its key text: what its parentheses hold, never the ")" that
// closes them, nor a partial index's predicate.
TEST(IndexAdvice, ExpressionIndexTextIsTheKeyList)
{
    struct Case {
        const char *def, *am, *want;
    };
    // The closing parenthesis is found by depth, passing over literals and quoted names: in the
    // INCLUDE row the ')' in the literal does not count, the key list loses its own outer pair,
    // and the INCLUDE part is kept. Two rows hide an opening parenthesis in the table's name, one
    // of them after a false USING btree, so the first match in the text is not enough.
    const Case cases[] = {
        {"CREATE INDEX ix_lower ON s.\"Emp\" USING btree (lower(\"Name\"))", "btree", "lower(\"Name\")"},
        {"CREATE INDEX ix ON s.t USING btree (a, lower(b))", "btree", "a, lower(b)"},
        {"CREATE INDEX ix ON s.t USING hash (lower(b)) WHERE (NOT paid)", "hash", "lower(b)"},
        {"CREATE INDEX ix ON s.t USING btree (((a || ')'::text))) INCLUDE (c, \"d)\")", "btree",
         "((a || ')'::text)) INCLUDE (c, \"d)\")"},
        {"CREATE INDEX ix ON s.t USING gist (box(p, p))", "gist", "box(p, p)"},
        {"CREATE INDEX ix ON s.\"a USING btree (\" USING btree (upper(x))", "btree", "upper(x)"},
        {"CREATE INDEX ix ON s.\"a (\" (upper(x))", "other", "upper(x)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpressionIndexText(QString::fromUtf8(c.def), QString::fromUtf8(c.am)), QString::fromUtf8(c.want)) << c.def;
}

TEST(IndexAdvice, GeneratedNamesFitTheServersLimit)
{
    FakeLookup cat;
    // The longest name the server keeps (a longer one in the statement is read cut to it).
    const QString longName = QString(63, u'x');
    // "IDX_" takes 4 of the 63 bytes, leaving 59 for the table's name; the second name gives up
    // one more x to make room for its 2.
    cat.Columns["s." + longName] = QStringList{"a", "b"};
    const QList<Flat> got = Propose({longName}, {"a", "=", "1", "AND", "b", "=", "2"}, 1, cat);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got.at(0).Name.toUtf8().size(), 63);
    EXPECT_EQ(got.at(1).Name.toUtf8().size(), 63);
    EXPECT_TRUE(got.at(1).Name.endsWith("2"));
    EXPECT_NE(got.at(0).Name, got.at(1).Name) << "cut before the uniqueness check";

    // Measured in the database's encoding: "IDX_" and 25 kana take 79 bytes of UTF-8 but 54 of
    // EUC_JP, where the name is kept whole; 31 kana are cut to 29 there (4 + 58 bytes). In UTF-8
    // the statement's 25 kana are the table of 21, whose name is cut to 19 kana (4 + 57 bytes).
    const QString kana25 = QString(25, QChar(0x3055)), kana31 = QString(31, QChar(0x3055));
    // All three lengths exist as tables, so the table a proposal comes back with shows how the
    // statement's name was cut, not merely which one was there.
    for (const QString &t : {kana25, kana31, kana25.left(21)})
        cat.Columns["s." + t] = QStringList{"a"};
    cat.Encoding = "EUC_JP";
    // value(0) gives an empty Flat when nothing was proposed, so the comparison fails with a
    // message rather than the index running out of range.
    EXPECT_EQ(Propose({kana25}, {"a", "=", "1"}, 1, cat).value(0).Name, "IDX_" + kana25);
    // A 30th kana would make 64 bytes, one too many, and a character is never split.
    EXPECT_EQ(Propose({kana31}, {"a", "=", "1"}, 1, cat).value(0).Name, "IDX_" + kana31.left(29));
    cat.Encoding = "UTF8";
    EXPECT_EQ(Propose({kana25}, {"a", "=", "1"}, 1, cat).value(0).Table, kana25.left(21));
    EXPECT_EQ(Propose({kana25}, {"a", "=", "1"}, 1, cat).value(0).Name, "IDX_" + kana25.left(19));
}

TEST(IndexAdvice, TimesAreReadAndCompared)
{
    const QStringList plan{"Seq Scan on t  (cost=0.00..1.00 rows=1 width=4) (actual time=0.010..12.345 rows=1 loops=1)",
                           "Planning Time: 0.100 ms", "Execution Time: 12.345 ms"};
    // 12.345 also stands in the scan line's actual time; the label, chosen by the server's version
    // number, decides which line is read.
    const auto t = FindPlanTime(plan, PlanTimeLabel(150004));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Number, "12.345");
    EXPECT_EQ(t->Unit, "ms");
    // The older version number selects the label "Total runtime" in place of "Execution Time".
    EXPECT_TRUE(FindPlanTime({"Total runtime: 3.5 ms"}, PlanTimeLabel(90300)));
    EXPECT_TRUE(FindPlanTime({"execution time: 3.5 ms"}, "Execution Time: ")) << "found without regard to case";
    EXPECT_FALSE(FindPlanTime({"Seq Scan on t"}, "Execution Time: "));
    // The label alone is not enough: without a number after it there is no time.
    EXPECT_FALSE(FindPlanTime({"Execution Time: abc ms"}, "Execution Time: "));

    struct Case { double before, after; const char *want; };
    // The difference is after minus before with three decimals, so a gain is negative: 2.1 -
    // 12.345 = -10.245. 0.1 + 0.2 differs from 0.3 by a tiny binary remainder, which must still
    // read as no change and not as a signed zero.
    const Case cases[] = {{12.345, 2.1, "-10.245"}, {1.0, 1.5, "+0.500"}, {0.3, 0.3, " ±0"}, {0.1 + 0.2, 0.3, " ±0"}};
    for (const Case &c : cases)
        EXPECT_EQ(TimeDifferenceText({{}, "ms", c.before}, {{}, "ms", c.after}), QString::fromUtf8(c.want)) << c.before;
}

TEST(IndexAdvice, ReportLines)
{
    // The difference and its unit are passed in as finished text; the report only joins them
    // behind its own label.
    const QStringList lines = TestReportLines({"SELECT *", "FROM t"}, "CREATE INDEX \"IDX_t\" ON t(a)", {"b1", "b2"}, {"a1"},
                                              "-1.000", "ms");
    const QString rule(80, u'-');
    // The rule of 80 hyphens separates the sections and does not follow the last one.
    EXPECT_EQ(lines, (QStringList{"[ SQL ]", "SELECT *", "FROM t", rule, "[ インデックス ]", "CREATE INDEX \"IDX_t\" ON t(a)", rule,
                                  "[ インデックス作成前 ]", "b1", "b2", rule, "[ インデックス作成後 ]", "a1", rule, "[ 結果 ]",
                                  "Total runtime: -1.000 ms"}));
}

} // namespace

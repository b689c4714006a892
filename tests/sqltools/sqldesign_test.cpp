// The query builder's design without a server or a widget: placement, aliases, removal,
// renames, joins, design → SQL line by line, and SQL → design over a catalog of fixed columns.
#include "sqltools/sqldesign_fixture.h"

#include <gtest/gtest.h>

namespace {

using sqldesigntest::FakeCatalog;
using sqldesigntest::DesignTest;

// Boxes step 150 to the right (120 wide plus 30) and 176 down. The third starts at 316 and may run
// past the canvas to 436; the fourth would start at 466, beyond 400, so it opens a new row.
TEST_F(DesignTest, BoxesArePlacedInRowsThatWrapAtTheCanvasWidth)
{
    Model.CanvasWidth = 400;
    Model.BoxSize = QSize(120, 150);
    QList<QPoint> places;
    for (const char *t : {"emp", "dept", "salgrade", "bonus"})
        places << Model.Box(Model.AddTable(QString(), QString::fromLatin1(t)))->Rect.topLeft();
    EXPECT_EQ(places, (QList<QPoint>{{16, 16}, {166, 16}, {316, 16}, {16, 192}}));
    // A box moved away frees its place for the next one.
    Model.MoveBox(Model.Boxes().first().Id, QPoint(-30, 600));
    // The negative x is clamped to 0, while y is taken as given.
    EXPECT_EQ(Model.Boxes().first().Rect.topLeft(), QPoint(0, 600));
    // The search starts again from the first place instead of going on after the last box.
    EXPECT_EQ(Model.Box(Model.AddTable(QString(), QStringLiteral("emp")))->Rect.topLeft(), QPoint(16, 16));
}

TEST_F(DesignTest, AliasesTakeTheFirstFreeName)
{
    // No alias is passed, so the model hands out a, b and c in turn.
    const int a = Model.AddTable(QString(), QStringLiteral("emp"));
    Model.AddTable(QString(), QStringLiteral("dept"));
    EXPECT_EQ(Model.Box(Model.AddTable(QString(), QStringLiteral("bonus")))->AliasText, QStringLiteral("c"));
    Model.RemoveBox(a);
    // Removing the box frees its alias, and the lowest free name comes before d.
    EXPECT_EQ(Model.NewAlias(), QStringLiteral("a"));

    struct Case { QStringList used; const char *next; };
    // One letter comes first, then aa to az, and after az comes aaa, not ba. A gap is filled
    // first: with only b in use the answer is a.
    const Case cases[] = {
        {{"a", "b", "c"}, "d"},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t",
          "u", "v", "w", "x", "y", "z"}, "aa"},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t",
          "u", "v", "w", "x", "y", "z", "aa", "ab", "ac", "ad", "ae", "af", "ag", "ah", "ai", "aj", "ak", "al",
          "am", "an", "ao", "ap", "aq", "ar", "as", "at", "au", "av", "aw", "ax", "ay", "az"}, "aaa"},
        {{"b"}, "a"},
    };
    for (const Case &c : cases) {
        SqlDesignModel m(&Catalog);
        // The third argument sets the alias by hand, so the names in use are exactly those of the
        // case and do not depend on the generator under test.
        for (const QString &alias : c.used)
            m.AddTable(QString(), QStringLiteral("emp"), alias);
        EXPECT_EQ(m.NewAlias(), QString::fromLatin1(c.next)) << c.used.join(u',').toStdString();
    }
    // Other kinds get no alias, and their alias box is disabled.
    Model.SetKind(TkdSQLType::sqltUpdate, false);
    const TSqlDesignBox *u = Model.Box(Model.AddTable(QString(), QStringLiteral("emp")));
    EXPECT_TRUE(u->AliasText.isEmpty());
    EXPECT_FALSE(u->AliasEnabled);
    EXPECT_FALSE(u->Star);
}

TEST_F(DesignTest, ABoxListsItsColumnsWithTheKeyAndSchemaFromTheCatalog)
{
    // The schema is passed empty, and the box must still end up with the one the catalog finds for
    // the name.
    const TSqlDesignBox *b = Model.Box(Model.AddTable(QString(), QStringLiteral("emp")));
    EXPECT_EQ(b->Schema, QStringLiteral("public"));
    // The star comes ahead of the catalog's columns.
    EXPECT_EQ(b->Items(), (QStringList{"*", "empno", "ename", "sal", "deptno"}));
    EXPECT_TRUE(b->Columns.first().Key);
    EXPECT_FALSE(b->Columns.at(1).Key);
    // Text names split at the first "." outside quotes, each part unquoted.
    const TSqlDesignBox *q = Model.Box(Model.AddTableText(QStringLiteral("\"経理.部\" . \"売上\"\"表\""), QString()));
    // The dot inside the first quoted part does not split, the blanks around the separating dot
    // are dropped, and the doubled quote becomes a single one.
    EXPECT_EQ(q->Schema, QStringLiteral("経理.部"));
    EXPECT_EQ(q->Name, QStringLiteral("売上\"表"));
    EXPECT_EQ(q->Items(), (QStringList{"*", "伝票番号", "金額"}));
    // A subquery is described, never run.
    const TSqlDesignBox *s = Model.Box(Model.AddTableText(QStringLiteral("(SELECT empno, sal FROM emp)"), QStringLiteral("s")));
    // The enclosing parentheses are what make the text a subquery. They are removed before the
    // catalog is asked, as the logged text shows, and the catalog is asked just once.
    EXPECT_TRUE(s->Subquery);
    EXPECT_EQ(s->Items(), (QStringList{"*", "empno", "sal"}));
    EXPECT_EQ(Catalog.Described, (QStringList{"SELECT empno, sal FROM emp"}));
}

TEST_F(DesignTest, RemovingABoxTakesExactlyItsJoinsAndRows)
{
    const int a = Model.AddTable(QString(), QStringLiteral("emp"));
    const int b = Model.AddTable(QString(), QStringLiteral("dept"));
    const int c = Model.AddTable(QString(), QStringLiteral("emp"));
    Model.AddJoin(a, QStringLiteral("deptno"), b, QStringLiteral("deptno"));
    Model.AddJoin(c, QStringLiteral("deptno"), b, QStringLiteral("deptno"));
    Model.AddJoin(a, QStringLiteral("empno"), c, QStringLiteral("empno"));
    // Only expressions that begin with the alias and a dot belong to the box, leading blanks
    // ignored. So " a.sal" goes, but "ab.x", "sum(a.sal)" and "A.sal" stay: the match does not
    // look inside expressions and is case-sensitive here, unlike the alias rename.
    SetRows({{"a.ename", "", "1"}, {"b.dname", "", "1"}, {" a.sal", "", "", "", "", "", "> 1"}, {"ab.x", "", "1"},
             {"c.ename", "", "1"}, {"sum(a.sal)", "", "1"}, {"A.sal", "", "1"}});
    Model.RemoveBox(a);
    ASSERT_EQ(Model.Joins().size(), 1);
    // Two of the three joins touch a, one at each end, and both must go; the one between c and b
    // is left.
    EXPECT_EQ(Model.Joins().first().From, c);
    EXPECT_EQ(Exprs(), (QStringList{"b.dname", "ab.x", "c.ename", "sum(a.sal)", "A.sal", ""}));

    // Other kinds keep only the entry row.
    SqlDesignModel u(&Catalog);
    u.SetKind(TkdSQLType::sqltUpdate, false);
    const int t = u.AddTable(QString(), QStringLiteral("emp"));
    // Rows of an UPDATE carry bare column names with no qualifier to match, so removing the box
    // clears them all instead of choosing among them.
    u.Rows() = {{"sal", "1"}, {"ename", "'x'"}, {}};
    u.RemoveBox(t);
    EXPECT_EQ(u.Rows().size(), 1);
    EXPECT_TRUE(u.Boxes().isEmpty());
}

TEST_F(DesignTest, AnAliasRenameReplacesWholeQualifiersOnly)
{
    const int a = Model.AddTable(QString(), QStringLiteral("emp"));
    // The near misses stay as they are: ba.x and data.z merely end in the letter a, "a . w" has
    // blanks around its dot, 'a.x' is a string, "a.b".c is one quoted name, and in s.a.x the a is
    // itself qualified.
    SetRows({{"a.ename"},
             {"ba.x || A.y || data.z || a . w"},
             {"a.sal", "", "", "", "", "", "> a.comm AND 'a.x' <> \"a.b\".c AND s.a.x = 1"},
             {"\"a\".x"}});
    EXPECT_TRUE(Model.SetAliasText(a, QStringLiteral("e")));
    // "a".x names the same qualifier as a.x and A.x (the server folds the unquoted ones).
    EXPECT_EQ(Exprs(), (QStringList{"e.ename", "ba.x || e.y || data.z || a . w", "e.sal", "e.x", ""}));
    // Conditions are rewritten along with the expressions, by the same rules.
    EXPECT_EQ(Model.Rows().at(2)[dcCondition], QStringLiteral("> e.comm AND 'a.x' <> \"a.b\".c AND s.a.x = 1"));
    // Emptied, the alias falls back to the quoted table name, and comes back from it.
    TkdOption::Global().UseLowerName = true;
    EXPECT_TRUE(Model.SetAliasText(a, QString()));
    // With UseLowerName on, a lower-case table name is written in quotes, and the rows must carry
    // that same spelling.
    EXPECT_EQ(Exprs().first(), QStringLiteral("\"emp\".ename"));
    EXPECT_TRUE(Model.SetAliasText(a, QStringLiteral("x")));
    // The rows now hold "emp" in quotes, so this rename works only if the table name counts as the
    // old qualifier while there is no alias.
    EXPECT_EQ(Exprs().first(), QStringLiteral("x.ename"));
    // The result tells whether anything changed, so setting the same alias again gives false.
    EXPECT_FALSE(Model.SetAliasText(a, QStringLiteral("x")));
}

// A qualifier is renamed when the server reads it as the old alias, and only then: the
// quoted alias "A" renames "A".x, never a.x or A.x (the alias a).
TEST_F(DesignTest, AnAliasRenameFollowsTheServersReadingOfNames)
{
    const int a = Model.AddTable(QString(), QStringLiteral("emp"));
    // The alias text is kept as SQL spelling, quotes included; without them it would fold to a.
    Model.SetAliasText(a, QStringLiteral("\"A\""));
    SetRows({{"\"A\".ename"}, {"a.sal"}, {"A.deptno"}});
    EXPECT_TRUE(Model.SetAliasText(a, QStringLiteral("e")));
    // Unquoted a and A both fold to a, a different name from the quoted "A", so the last two rows
    // keep their qualifier.
    EXPECT_EQ(Exprs(), (QStringList{"e.ename", "a.sal", "A.deptno", ""}));
}

// The schema is left out of a FROM item only when it is exactly the current one: a schema
// whose name is the current one with a blank, or in other case, is written.
TEST_F(DesignTest, OnlyTheCurrentSchemaItselfIsLeftOut)
{
    const struct {
        QString schema, prefix;
    } cases[] = {{"public", ""}, {"public ", "\"public \"."}, {"Public", "\"Public\"."}, {" ", "\" \"."}};
    for (const auto &c : cases) {
        // The box is filled by hand and never added to the model, so no catalog lookup can alter
        // the schema under test.
        TSqlDesignBox box;
        box.Schema = c.schema;
        box.Name = QStringLiteral("emp");
        // The prefix carries its own dot and can be put straight before a table name. A schema of
        // one blank is a real name and gets quoted, not treated as missing.
        EXPECT_EQ(Model.SchemaPrefix(box), c.prefix) << c.schema.toStdString();
    }
}

TEST_F(DesignTest, JoinsRefuseTheStarAndEmptyColumnsAndRepeat)
{
    const int a = Model.AddTable(QString(), QStringLiteral("emp"));
    const int b = Model.AddTable(QString(), QStringLiteral("dept"));
    // A refused join returns -1; an accepted one returns its index in the join list, so callers
    // must check before indexing with it.
    EXPECT_EQ(Model.AddJoin(a, QStringLiteral("*"), b, QStringLiteral("deptno")), -1);
    EXPECT_EQ(Model.AddJoin(a, QStringLiteral("deptno"), b, QStringLiteral("*")), -1);
    EXPECT_EQ(Model.AddJoin(a, QString(), b, QStringLiteral("deptno")), -1);
    EXPECT_EQ(Model.AddJoin(a, QStringLiteral("deptno"), b, QStringLiteral("deptno")), 0);
    // A repeated join is not merged: it gets the next index and its condition is written twice.
    EXPECT_EQ(Model.AddJoin(a, QStringLiteral("deptno"), b, QStringLiteral("deptno")), 1);
    // Skips SELECT, FROM and the two table lines; with no rows, SELECT stands alone.
    EXPECT_EQ(Model.StatementLines().mid(4), (QStringList{"WHERE", "  a.deptno = b.deptno", "  AND a.deptno = b.deptno"}));
}

TEST(DesignLabel, OperatorReadFromLeftToRightWithThePlusOnTheMissingSide)
{
    using T = TkdSQLBuildConnectType;
    using J = TkdSQLBuildJoinType;
    struct Case { T op; J kind; bool mirrored; const char *label; };
    // Mirroring reads the join from its other end: > turns into < and <= into >=, while = and !=
    // stay, and the (+) changes sides. A left outer >= reads " >=(+)", and mirrored "(+)<= ".
    // Where there is no (+), a blank takes its place.
    const Case cases[] = {
        {T::ctEQ, J::jtInner, false, " = "},     {T::ctGT, J::jtInner, false, " > "},
        {T::ctGT, J::jtInner, true, " < "},      {T::ctLE, J::jtInner, true, " >= "},
        {T::ctNE, J::jtInner, true, " != "},     {T::ctEQ, J::jtLeftOuter, false, " =(+)"},
        {T::ctEQ, J::jtRightOuter, false, "(+)= "}, {T::ctGE, J::jtLeftOuter, true, "(+)<= "},
        {T::ctEQ, J::jtRightOuter, true, " =(+)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SqlDesignJoinLabel(c.op, c.kind, c.mirrored), QString::fromLatin1(c.label)) << c.label;
}

// The worked example: emp a and dept b, a left outer join on deptno, a.ename, b.dname NAME
// sorted descending, a condition on a.sal.
TEST_F(DesignTest, WorkedExampleLineByLine)
{
    const int a = Model.AddTable(QString(), QStringLiteral("emp"));
    const int b = Model.AddTable(QString(), QStringLiteral("dept"));
    Model.AddJoin(a, QStringLiteral("deptno"), b, QStringLiteral("deptno"));
    // AddJoin makes an inner join, so the kind is changed afterwards through the list.
    Model.JoinList()[0].Kind = TkdSQLBuildJoinType::jtLeftOuter;
    SetRows({{"a.ename", "", "1"}, {"b.dname", "NAME", "1", "降順", "1"}, {"a.sal", "", "", "", "", "", "> 1000"}});
    // The outer join moves its condition into FROM, the row's condition gets parentheses, and the
    // sort key is written by its alias NAME instead of b.dname.
    EXPECT_EQ(Model.StatementLines(), (QStringList{"SELECT", "  a.ename,", "  b.dname NAME", "FROM", "  emp a",
                                                   "  LEFT JOIN dept b ON a.deptno = b.deptno", "WHERE",
                                                   "  (a.sal > 1000)", "ORDER BY NAME DESC"}));
    // Generating the text writes back into the sort cells, so this checks that cells already
    // filled in correctly come through unchanged.
    EXPECT_EQ(Model.Rows().at(1)[dcSort], QStringLiteral("降順"));
    EXPECT_EQ(Model.Rows().at(1)[dcSortOrder], QStringLiteral("1"));
    // An inner join stays in WHERE before the conditions.
    Model.JoinList()[0].Kind = TkdSQLBuildJoinType::jtInner;
    // Starts after SELECT and the two columns. As an inner join the tables are separated by a
    // comma and the join condition leads the WHERE part, without parentheses.
    EXPECT_EQ(Model.StatementLines().mid(3, 5), (QStringList{"FROM", "  emp a,", "  dept b", "WHERE",
                                                             "  a.deptno = b.deptno"}));
    // The formatter lays the text out; the saved text is its result.
    const QString text = Model.DesignToSQL();
    EXPECT_EQ(text, FormatSQL(Model.StatementLines().join(QStringLiteral("\r\n"))));
    EXPECT_EQ(Model.SavedText, text);
}

// The rows leave out the entry row, which the loop adds. An empty list of lines means that no
// statement may be produced at all.
struct GenCase {
    const char *name;
    TkdSQLType kind;
    QList<QStringList> rows;
    QStringList lines;
};

TEST_F(DesignTest, GenerationEdgeCases)
{
    using K = TkdSQLType;
    // A condition goes to HAVING if its row is marked HAVING or GROUP BY; a MAX row's condition
    // goes to WHERE on the bare column. In the sort case, x1 is no number and comes first, then 2,
    // then 10, then the rows without a position in grid order. INSERT takes only rows with a value
    // and leaves out the column list when no row names a column; DELETE ignores values.
    const GenCase cases[] = {
        {"EmptySelect", K::sqltSelect, {}, {}},
        {"AggregateAndGroupBy", K::sqltSelect,
         {{"a.deptno", "", "1", "", "", "GROUP BY"}, {"a.sal", "total", "1", "", "", "SUM"}},
         {"SELECT", "  a.deptno,", "  SUM(a.sal) total", "FROM", "  emp a", "GROUP BY a.deptno"}},
        {"HavingAndAggregateConditions", K::sqltSelect,
         {{"a.deptno", "", "1", "", "", "HAVING", "> 10"}, {"a.sal", "", "", "", "", "MAX", "< 5"},
          {"a.job", "", "", "", "", "GROUP BY", "<> 'x'"}},
         {"SELECT", "  a.deptno", "FROM", "  emp a", "WHERE", "  (a.sal < 5)", "GROUP BY a.job", "HAVING",
          "  (a.deptno > 10)", "  AND (a.job <> 'x')"}},
        // Positions compare as numbers; equal keys keep the grid order; a row without one last.
        {"OrderByPositions", K::sqltSelect,
         {{"a.x", "", "1", "", "2"}, {"a.y", "", "1", "昇順", ""}, {"a.z", "", "1", "", "x1"},
          {"a.w", "", "1", "降順", "10"}, {"a.v", "", "1", "昇順", ""}},
         {"SELECT", "  a.x,", "  a.y,", "  a.z,", "  a.w,", "  a.v", "FROM", "  emp a",
          "ORDER BY a.z,a.x,a.w DESC,a.y,a.v"}},
        {"UpdateSetsRowsWithValuesAndMovesHavingToWhere", K::sqltUpdate,
         {{"sal", "sal * 2"}, {"comm", "", "", "", "", "", "IS NULL"}, {"ename", "'X'"},
          {"deptno", "", "", "", "", "HAVING", "= 10"}},
         {"UPDATE emp SET", "  sal = sal * 2,", "  ename = 'X'", "WHERE", "  (comm IS NULL)", "  AND (deptno = 10)"}},
        {"InsertWithoutValues", K::sqltInsert, {{"sal"}, {"ename"}}, {"INSERT INTO emp"}},
        {"InsertValues", K::sqltInsert, {{"sal", "1"}, {"ename"}, {"deptno", "DEFAULT"}},
         {"INSERT INTO emp", "  (sal, deptno)", "  VALUES(1, DEFAULT)"}},
        {"InsertWithoutColumnNames", K::sqltInsert, {{"", "1"}, {"", "'x'"}}, {"INSERT INTO emp", "  VALUES(1, 'x')"}},
        {"Delete", K::sqltDelete, {{"sal", "", "", "", "", "", "> 1"}, {"ename", "x"}},
         {"DELETE FROM emp", "WHERE", "  (sal > 1)"}},
    };
    for (const GenCase &c : cases) {
        SqlDesignModel m(&Catalog);
        m.SetKind(c.kind, false);
        // The empty case must have no box either, since a box alone already produces SELECT and
        // FROM lines.
        if (QString::fromLatin1(c.name) != QLatin1String("EmptySelect"))
            m.AddTable(QString(), QStringLiteral("emp"));
        QList<TSqlDesignRow> rows;
        for (const QStringList &r : c.rows) {
            TSqlDesignRow row;
            // There is no cap on the cells here, unlike in SetRows, so a case must not list more
            // cells than a row holds.
            for (int i = 0; i < r.size(); ++i)
                row[i] = r.at(i);
            rows << row;
        }
        rows << TSqlDesignRow();
        m.Rows() = rows;
        // The name in the message tells the cases apart, as the loop goes on after a mismatch.
        EXPECT_EQ(m.StatementLines(), c.lines) << c.name;
        if (c.lines.isEmpty())
            EXPECT_TRUE(m.DesignToSQL().isEmpty());
    }
}

TEST_F(DesignTest, OrderByRenumbersAndFillsTheDirection)
{
    Model.AddTable(QString(), QStringLiteral("emp"));
    // The positions are 2, none, a text that is no number, and a number of thirty digits, too
    // large for any built-in integer. They must come out as ranks 2, 3, 1 and 4, without the long
    // one wrapping round to the front.
    SetRows({{"a.x", "", "1", "", "2"}, {"a.y", "", "1", "昇順", ""}, {"a.z", "", "1", "", "x1"},
             {"a.w", "", "1", "", "123456789012345678901234567890"}});
    // Called only for its effect on the rows: building the ORDER BY line replaces the positions
    // with ranks 1 to 4 and fills empty directions with 昇順.
    Model.StatementLines();
    QStringList sorts, orders;
    // Leaves out the entry row, which takes no part in sorting.
    for (const TSqlDesignRow &r : Model.Rows().mid(0, 4)) {
        sorts << r[dcSort];
        orders << r[dcSortOrder];
    }
    EXPECT_EQ(sorts, (QStringList{"昇順", "昇順", "昇順", "昇順"}));
    EXPECT_EQ(orders, (QStringList{"2", "3", "1", "4"}));
}

TEST_F(DesignTest, NamesSchemasAndViewsAreQuotedWhereTheyAreWritten)
{
    // With the option off, lower-case names such as emp are written without quotes, and the
    // expected lines rely on that.
    TkdOption::Global().UseLowerName = false;
    Model.SetKind(TkdSQLType::sqltCreateView, false);
    Model.ViewName = QStringLiteral("My View");
    Model.ViewSchema = QStringLiteral("経理.部");
    const int a = Model.AddTable(QStringLiteral("経理.部"), QStringLiteral("売上\"表"), QStringLiteral("s"));
    // The first box was given the alias s, so the generator starts with a for this one; that is
    // the a in the expected join conditions.
    const int b = Model.AddTable(QStringLiteral("public"), QStringLiteral("emp"));
    const int q = Model.AddSubquery(QStringLiteral("(SELECT empno, sal FROM emp)"), QStringLiteral("x"));
    Model.AddJoin(a, QStringLiteral("伝票番号"), b, QStringLiteral("empno"));
    Model.AddJoin(q, QStringLiteral("empno"), b, QStringLiteral("empno"));
    // ItemReference puts the box's alias before the item. It accepts the star as well, which
    // AddJoin refuses.
    SetRows({{Model.ItemReference(a, QStringLiteral("金額")), "", "1"}, {Model.ItemReference(q, QStringLiteral("*")), "", "1"}});
    // The schema 経理.部 is not the current one and is written in quotes, public is left out, and the
    // quote inside the table name is doubled. The subquery goes into FROM with the parentheses it
    // was added with.
    EXPECT_EQ(Model.StatementLines(),
              (QStringList{"CREATE VIEW \"経理.部\".\"My View\" AS", "SELECT", "  s.金額,", "  x.*", "FROM",
                           "  \"経理.部\".\"売上\"\"表\" s,", "  emp a,", "  (SELECT empno, sal FROM emp) x", "WHERE",
                           "  s.伝票番号 = a.empno", "  AND x.empno = a.empno"}));
    // Without boxes the select list still follows a SELECT.
    SqlDesignModel v(&Catalog);
    v.SetKind(TkdSQLType::sqltCreateView, false);
    v.ViewName = QStringLiteral("v");
    v.Rows() = {{"1", "one", "1"}, {}};
    // Without boxes there is no FROM line, and the row's expression and alias are written as they
    // stand.
    EXPECT_EQ(v.StatementLines(), (QStringList{"CREATE VIEW v AS", "SELECT", "  1 one"}));
}

TEST_F(DesignTest, OuterJoinedBoxesMakeOneFromItemAtThePlaceOfTheFirst)
{
    const int a = Model.AddTable(QString(), QStringLiteral("emp"));
    const int b = Model.AddTable(QString(), QStringLiteral("dept"));
    const int c = Model.AddTable(QString(), QStringLiteral("bonus"));
    const int d = Model.AddTable(QString(), QStringLiteral("emp"));
    using J = TkdSQLBuildJoinType;
    // Joins two boxes and sets the kind through the index that AddJoin returns, so it may only be
    // used with columns that AddJoin accepts.
    auto join = [&](int f, const char *fc, int t, const char *tc, J kind) {
        const int i = Model.AddJoin(f, QString::fromLatin1(fc), t, QString::fromLatin1(tc));
        Model.JoinList()[i].Kind = kind;
    };
    // The left side d keeps its rows, but b comes earlier among the boxes and so opens the group.
    // Attaching d to b then takes a RIGHT JOIN, though the join itself is of the left kind.
    join(d, "deptno", b, "deptno", J::jtLeftOuter); // every row of d
    join(a, "ename", c, "ename", J::jtInner);
    // Here d is on the right and again keeps its rows. As d is already in the group, c is attached
    // to it with a LEFT JOIN.
    join(c, "ename", d, "ename", J::jtRightOuter);  // every row of d
    join(a, "empno", d, "empno", J::jtInner);
    // d is attached before c: c has no outer join to b, the first of the group.
    EXPECT_EQ(Model.StatementLines(),
              (QStringList{"SELECT", "FROM", "  emp a,", "  dept b", "  RIGHT JOIN emp d ON d.deptno = b.deptno",
                           "  LEFT JOIN bonus c ON c.ename = d.ename", "WHERE", "  a.ename = c.ename",
                           "  AND a.empno = d.empno"}));
    // Both outer joins keep the rows of d, so they agree; the inner joins stay in WHERE and do not
    // count.
    EXPECT_FALSE(Model.OuterJoinConflict());
    // Keeping every row of b as well has no LEFT or RIGHT JOIN form.
    join(b, "loc", d, "ename", J::jtLeftOuter);
    EXPECT_TRUE(Model.OuterJoinConflict());
}

} // namespace

namespace {

using sqldesigntest::DesignTest;
using sqldesigntest::Describe;
using sqldesigntest::ReadCase;
using sqldesigntest::ReadCases;
using sqldesigntest::RefusedTexts;
// Handed to SQLToDesign as the text to raise with, so the tests can compare the exception's
// message with it.
const QString kRefused = QStringLiteral("この SQL は、SQLビルダ上に表示する事は出来ません。");

TEST_F(DesignTest, ReadingEdgeCases)
{
    for (const ReadCase &c : ReadCases()) {
        // A new model for each case, so nothing left by one text can show up in the next design.
        SqlDesignModel m(&Catalog);
        m.SQLToDesign(QString::fromUtf8(c.sql), kRefused);
        EXPECT_EQ(Describe(m, Catalog.CurrentSchema()), c.design) << c.name;
    }
    // A view name is read as the server reads it, so writing it again names the same view.
    const struct {
        const char *sql, *schema, *name, *written;
    } views[] = {
        {"CREATE VIEW MyView AS SELECT a.ename FROM emp a", "", "myview", "CREATE VIEW myview AS"},
        {"CREATE VIEW Sales.\"MyView\" AS SELECT a.ename FROM emp a", "sales", "MyView", "CREATE VIEW sales.\"MyView\" AS"},
    };
    // MyView without quotes is stored as myview and can be written bare, while the quoted "MyView"
    // keeps its capitals and needs its quotes again. A name without a schema leaves the schema
    // empty; the current one is not filled in.
    for (const auto &v : views) {
        SqlDesignModel m(&Catalog);
        m.SQLToDesign(QString::fromUtf8(v.sql), kRefused);
        EXPECT_EQ(m.ViewSchema, QString::fromUtf8(v.schema)) << v.sql;
        EXPECT_EQ(m.ViewName, QString::fromUtf8(v.name)) << v.sql;
        // value(0) gives an empty string when there are no lines, so a failed reading shows as a
        // mismatch instead of an index error.
        EXPECT_EQ(m.StatementLines().value(0), QString::fromUtf8(v.written)) << v.sql;
    }
}

TEST_F(DesignTest, RefusedTextsLeaveAnEmptyDesignAndTheKind)
{
    for (const char *sql : RefusedTexts()) {
        SqlDesignModel m(&Catalog);
        // The model starts as an UPDATE with one box. Most of the refused texts are SELECTs, so a
        // refusal must both clear the old design and leave the kind unchanged by the new text.
        m.SetKind(TkdSQLType::sqltUpdate, false);
        m.AddTable(QString(), QStringLiteral("emp"));
        // The flag lets the message be checked inside the handler and the state of the model after
        // it, and it catches a text that is accepted without an exception.
        bool raised = false;
        try {
            m.SQLToDesign(QString::fromUtf8(sql), kRefused);
        } catch (const ESQLParseError &e) {
            raised = true;
            EXPECT_EQ(e.message(), kRefused);
        }
        EXPECT_TRUE(raised) << sql;
        EXPECT_TRUE(m.Boxes().isEmpty()) << sql;
        EXPECT_TRUE(m.Joins().isEmpty()) << sql;
        // The one row left is the blank entry row.
        EXPECT_EQ(m.Rows().size(), 1) << sql;
        EXPECT_EQ(m.Kind(), TkdSQLType::sqltUpdate) << sql;
    }
    // An empty text empties the design and keeps the kind.
    SqlDesignModel m(&Catalog);
    m.SetKind(TkdSQLType::sqltDelete, false);
    m.AddTable(QString(), QStringLiteral("emp"));
    // A text of blanks and a comment counts as empty, so it clears the design without raising.
    m.SQLToDesign(QStringLiteral("  -- nothing\r\n"), kRefused);
    EXPECT_TRUE(m.Boxes().isEmpty());
    EXPECT_EQ(m.Kind(), TkdSQLType::sqltDelete);
}

// Conditions and sort keys read back find their rows as the server reads the texts: "a" and
// "A" are two columns, a and A one column; a WHERE condition never lands on a row through that
// row's alias, and an UPDATE's values are no names at all.
TEST_F(DesignTest, ReadConditionsAndSortKeysKeepToTheColumnsTheyName)
{
    // Added before any model reads a text, so that both columns, differing only in case, are known
    // when the names are resolved.
    Catalog.Tables.insert({"public", "cols"}, {{"id", true}, {"a", false}, {"A", false}});
    const struct {
        // In the first case the row is "A" but the condition names a, so it needs a row of its
        // own. In the fourth, A folds to a and finds the second item, giving "a = 'low'" and "a
        // DESC". In the last, a is also the alias of "A", yet the WHERE condition must stay with
        // column a.
        const char *sql;
        QStringList where, order;
    } cases[] = {
        {"UPDATE cols SET \"A\" = 'x' WHERE \"a\" = 'low'", {"\"a\" = 'low'"}, {}},
        {"UPDATE cols SET a = 'x' WHERE \"A\" = 'low'", {"\"A\" = 'low'"}, {}},
        {"SELECT a, \"A\" FROM cols WHERE \"A\" = 'low' ORDER BY \"A\"", {"\"A\" = 'low'"}, {"\"A\""}},
        {"SELECT \"A\", a FROM cols WHERE A = 'low' ORDER BY A DESC", {"a = 'low'"}, {"a DESC"}},
        {"SELECT \"A\" AS a, id FROM cols WHERE a = 'low' ORDER BY a", {"a = 'low'"}, {"a"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        SqlDesignModel m(&Catalog);
        m.SQLToDesign(QString::fromUtf8(c.sql), kRefused);
        // The check works on the text generated from the design, so a condition put on the wrong
        // row shows up as a wrong name in these lines.
        const QStringList lines = m.StatementLines();
        QStringList where, order;
        // Set by the WHERE line and cleared by the next line that is neither indented nor ORDER
        // BY, so indented lines of the select list and of FROM are not taken for conditions.
        bool inWhere = false;
        for (const QString &l : lines) {
            if (l == QLatin1String("WHERE")) {
                inWhere = true;
                continue;
            }
            // Nine characters are cut, the length of "ORDER BY " with its blank. Splitting at
            // commas works because no sort key in these cases contains one.
            if (l.startsWith(QLatin1String("ORDER BY ")))
                order = l.mid(9).split(u',');
            else if (inWhere && l.startsWith(QLatin1String("  "))) {
                // "  (condition)" or "  AND (condition)"
                QString c = l.mid(2);
                if (c.startsWith(QLatin1String("AND ")))
                    c = c.mid(4);
                // Takes off the parentheses that generation puts round a row's condition, so "  (a
                // = 'low')" is compared as "a = 'low'". A join condition would have none, hence
                // the test for both ends.
                if (c.startsWith(u'(') && c.endsWith(u')'))
                    c = c.mid(1, c.size() - 2);
                where << c;
            }
            else
                inWhere = false;
        }
        // The whole generated text goes into the message, because the extracted parts alone would
        // not show where a stray condition came from.
        EXPECT_EQ(where, c.where) << lines.join(u'\n').toStdString();
        EXPECT_EQ(order, c.order) << lines.join(u'\n').toStdString();
    }
}

} // namespace

/*
 * Gives the design model fixed answers in place of a server's. The model puts its questions about
 * schemas, columns and subqueries to a catalog, which looks them up in hash maps and logs the
 * column and subquery questions so that tests can check them. The test base owns one catalog and
 * one model bound to it, and saves the global options before a test and puts them back after it.
 * For reading SQL, a case table pairs each text with the lines that the flattening function must
 * give for the design, and a second table holds texts that must be refused.
 */
#pragma once
// A catalog of fixed tables for the query builder's design, and a test base that holds a
// design over it with predictable quoting and formatting options.
#include "core/kdsub_options.h"
#include "core/kdsub_sql.h"
#include "sqltools/sqldesign.h"
#include "support/qstring_printer.h"

#include <QHash>
#include <vector>
#include <gtest/gtest.h>

namespace sqldesigntest {

// Lookups compare schema and name exactly, so folding and unquoting must be done before the
// catalog is asked: "public"/"emp" has four columns, "public"/"EMP" has none. An unknown table or
// subquery gives an empty list, not an error.
class FakeCatalog : public TSqlDesignCatalog {
public:
    FakeCatalog()
    {
        // The flag marks a key column, and the list order is the order in which a box shows the
        // columns.
        Tables.insert({"public", "emp"}, {{"empno", true}, {"ename", false}, {"sal", false}, {"deptno", false}});
        Tables.insert({"public", "dept"}, {{"deptno", true}, {"dname", false}, {"loc", false}});
        Tables.insert({"public", "bonus"}, {{"ename", false}, {"job", false}, {"sal", false}, {"comm", false}});
        // Names are stored raw, without SQL quoting. The dot inside the schema and the quote
        // inside the table name catch code that splits at the wrong dot or forgets to double a
        // quote.
        Tables.insert({QStringLiteral("経理.部"), QStringLiteral("売上\"表")},
                      {{QStringLiteral("伝票番号"), true}, {QStringLiteral("金額"), false}});
        // The key is the query without its enclosing parentheses, and it has to match to the
        // character once outer blanks are trimmed.
        Subqueries.insert(QStringLiteral("SELECT empno, sal FROM emp"), {"empno", "sal"});
    }
    // The schema of the catalog's session, and where its search path finds a name (here: the
    // current schema unless PathSchemas says otherwise).
    QString CurrentSchema() const { return QStringLiteral("public"); }
    QStringList SchemasOfNames(const QStringList &Names) override
    {
        QStringList out;
        // One answer per name, in the order asked, so the caller can pair the two lists by index.
        // With PathSchemas holding emp → hr, asking for emp and dept gives hr and public.
        for (const QString &n : Names)
            out << PathSchemas.value(n, CurrentSchema());
        return out;
    }
    QHash<QString, QString> PathSchemas;
    TNameLength NameLength() const override { return TNameLength::Utf8(); }
    QList<TSqlDesignColumn> TableColumns(const QString &Schema, const QString &Name, bool Fresh) override
    {
        // Logged before the lookup, so a question about an unknown table shows up too. A fresh
        // request for emp is logged as "public.emp!", an ordinary one as "public.emp".
        Asked << Schema + QLatin1Char('.') + Name + (Fresh ? QStringLiteral("!") : QString());
        return Tables.value({Schema, Name});
    }
    QStringList SubqueryColumns(const QString &Text) override
    {
        // The log keeps the text as received while the lookup trims it, so a test on the log also
        // sees stray blanks.
        Described << Text;
        return Subqueries.value(Text.trimmed());
    }
    // Public so that a test can add its own tables, which it must do before a design asks for
    // them. The key is the pair of schema and name.
    QHash<QPair<QString, QString>, QList<TSqlDesignColumn>> Tables;
    QHash<QString, QStringList> Subqueries;
    // Both logs grow for as long as the catalog lives, across all models that share it; nothing
    // here clears them.
    QStringList Asked;
    QStringList Described;
};

// The framework builds a new object for each test, so the catalog and the model start fresh. Only
// the global options outlive a test, and they need the saving and restoring below.
class DesignTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each option is saved before it is changed; the other way round, TearDown would restore
        // the test's value instead of the earlier one.
        FSavedLower = TkdOption::Global().UseLowerName;
        TkdOption::Global().UseLowerName = false;
        FSavedFormat = TFormatOption::Global();
        TFormatOption::Global().Reset();
    }
    // Runs after a failed assertion as well, so a test may switch UseLowerName in its body without
    // putting it back.
    void TearDown() override
    {
        TkdOption::Global().UseLowerName = FSavedLower;
        TFormatOption::Global() = FSavedFormat;
    }
    // Rows from short lists of cells (missing cells empty), followed by the entry row.
    void SetRows(const QList<QStringList> &rows)
    {
        QList<TSqlDesignRow> out;
        for (const QStringList &r : rows) {
            TSqlDesignRow row;
            // The cells are, in order: expression, alias, output mark, sort direction, sort
            // position, grouping or aggregate, condition. Cells past the seventh are dropped. So
            // {"a.sal", "", "", "", "", "", "> 1000"} is a condition on a column that is not
            // selected.
            for (int i = 0; i < r.size() && i < 7; ++i)
                row[i] = r.at(i);
            out << row;
        }
        // The blank entry row closes the grid, and the expected lists and row counts of the tests
        // include it.
        out << TSqlDesignRow();
        // Replaces whatever rows the model had, so boxes and joins can be set up before or after,
        // but earlier rows are lost.
        Model.Rows() = out;
    }
    // The entry row is included, which is why the expected lists end with an empty string.
    QStringList Exprs() const
    {
        QStringList e;
        for (const TSqlDesignRow &r : Model.Rows())
            e << r[dcExpr];
        return e;
    }
    // Must stay declared before Model: members are built in this order and destroyed in reverse,
    // so the pointer held by the model stays valid for the model's whole life.
    FakeCatalog Catalog;
    SqlDesignModel Model{&Catalog};
    bool FSavedLower = false;
    TFormatOption FSavedFormat;
};

// The reading cases of the builder, for the fixed catalog and for the sandbox server alike
// (emp, dept and bonus in the current schema).
// The design read from a text, as short lines: "box schema.name alias", "join from.col op
// to.col kind", "row c0|c1|c2|…" (the grid's seven cells, trailing empty cells left off).
inline QStringList Describe(const SqlDesignModel &m, const QString &currentSchema)
{
    QStringList out;
    // A box without an alias leaves a trailing blank, as in "box emp ". The three arguments go
    // into one call, so a percent sign with a digit inside a name is not taken for a placeholder.
    for (const TSqlDesignBox &b : m.Boxes())
        out << QStringLiteral("box %1%2 %3")
                   .arg(b.Schema.isEmpty() || b.Schema == currentSchema ? QString() : b.Schema + QLatin1Char('.'), b.Name,
                        b.AliasText);
    // Indexed by the numeric value of the join kind, so the strings must keep the order of the
    // enum, and a new kind needs its own entry.
    static const char *const kinds[] = {"", " LEFT", " RIGHT"};
    // Alias() yields the table name when no alias is set, so an unaliased emp still reads "join
    // emp.deptno = …".
    for (const TSqlDesignJoin &j : m.Joins())
        out << QStringLiteral("join %1.%2 %3 %4.%5%6")
                   .arg(m.Box(j.From)->Alias(), j.FromColumn, SqlDesignOperator(j.Op), m.Box(j.To)->Alias(), j.ToColumn,
                        QString::fromLatin1(kinds[int(j.Kind)]));
    for (const TSqlDesignRow &r : m.Rows()) {
        // The cells the grid shows (the AS mark is checked by the text written again).
        QStringList cells(r.begin(), r.begin() + dcAliasAs);
        // Only trailing empty cells go; inner ones stay so that a cell's position can be read. A
        // condition alone gives "row e.sal||||||> 1000", and the entry row gives "row ".
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        out << QStringLiteral("row ") + cells.join(u'|');
    }
    return out;
}

// The name only labels a failure. The design lists boxes, then joins, then rows, in the order
// Describe writes them.
struct ReadCase {
    const char *name;
    const char *sql;
    QStringList design;
};

inline const std::vector<ReadCase> &ReadCases()
{
    // A join kind names the side that keeps all its rows, seen from the condition as written.
    // RIGHT JOIN bonus c keeps c, so "c.ename = a.ename" is LEFT, while "a.sal >= c.sal" is RIGHT.
    // A condition goes to the row of its column if there is one, otherwise to a new row without
    // the output mark. 昇順 is ascending and 降順 descending.
    static const std::vector<ReadCase> cases = {
        {"JoinFilterAndOrder",
         "SELECT e.ename, d.dname FROM emp e, dept d WHERE e.deptno = d.deptno AND e.sal > 1000 ORDER BY d.dname DESC",
         {"box emp e", "box dept d", "join e.deptno = d.deptno", "row e.ename||1",
          "row d.dname||1|降順|1", "row e.sal||||||> 1000", "row "}},
        {"PlusOnTheRight", "SELECT e.ename FROM emp e, dept d WHERE e.deptno = d.deptno(+)",
         {"box emp e", "box dept d", "join e.deptno = d.deptno LEFT", "row e.ename||1", "row "}},
        {"PlusOnTheLeft", "SELECT e.ename FROM emp e, dept d WHERE e.deptno (+) = d.deptno",
         {"box emp e", "box dept d", "join e.deptno = d.deptno RIGHT", "row e.ename||1", "row "}},
        {"BetweenThenAnother", "SELECT e.ename FROM emp e WHERE e.sal BETWEEN 1 AND 2 AND e.ename LIKE 'A%'",
         {"box emp e", "row e.ename||1||||LIKE 'A%'", "row e.sal||||||BETWEEN 1 AND 2", "row "}},
        {"UnlistedColumnsAndLikeAreFilters", "SELECT e.ename FROM emp e, dept d WHERE e.nothere = d.deptno AND e.ename LIKE d.dname",
         {"box emp e", "box dept d", "row e.ename||1||||LIKE d.dname", "row e.nothere||||||= d.deptno", "row "}},
        {"ParenthesisedItemAndCountDistinct", "SELECT (e.sal + 1), count(distinct e.job), SUM(e.sal) + SUM(e.sal) FROM emp e",
         {"box emp e", "row (e.sal + 1)||1", "row distinct e.job||1|||COUNT", "row SUM(e.sal) + SUM(e.sal)||1", "row "}},
        {"OnlyTheFirstStatement", "SELECT a.x FROM emp a\r\n;\r\nSELECT b.y FROM dept b",
         {"box emp a", "row a.x||1", "row "}},
        {"JoinOnWithoutWhere", "SELECT a.ename FROM emp a JOIN dept b ON a.deptno = b.deptno",
         {"box emp a", "box dept b", "join a.deptno = b.deptno", "row a.ename||1", "row "}},
        {"JoinOnWithWhereReadApart", "SELECT a.ename FROM emp a INNER JOIN dept b ON a.deptno = b.deptno WHERE b.loc = 'X'",
         {"box emp a", "box dept b", "join a.deptno = b.deptno", "row a.ename||1", "row b.loc||||||= 'X'", "row "}},
        {"LeftAndRightJoins",
         "SELECT a.ename FROM emp a LEFT OUTER JOIN dept b ON a.deptno = b.deptno RIGHT JOIN bonus c ON c.ename = a.ename AND a.sal >= c.sal",
         {"box emp a", "box dept b", "box bonus c", "join a.deptno = b.deptno LEFT",
          "join c.ename = a.ename LEFT", "join a.sal >= c.sal RIGHT", "row a.ename||1", "row "}},
        {"GroupByAndHaving", "SELECT a.deptno, COUNT(*) FROM emp a WHERE a.sal > 1 GROUP BY a.deptno, a.job HAVING count(*) > 1 AND a.deptno <> 3",
         {"box emp a", "row a.deptno||1|||GROUP BY|<> 3", "row *||1|||COUNT", "row a.job|||||GROUP BY",
          "row a.sal||||||> 1", "row count(*)|||||HAVING|> 1", "row "}},
        {"TopLevelOrStaysOneCondition", "SELECT a.ename FROM emp a, dept b WHERE a.deptno = b.deptno AND a.sal > 1 OR b.loc = 'X'",
         {"box emp a", "box dept b", "row a.ename||1", "row ||||||(a.deptno = b.deptno AND a.sal > 1 OR b.loc = 'X')", "row "}},
        {"AliasesAndExpressions", "SELECT a.sal * 12, a.ename AS name, a.sal total, 'x' lit, a.sal::text FROM emp AS a",
         {"box emp a", "row a.sal * 12||1", "row a.ename|name|1", "row a.sal|total|1", "row 'x'|lit|1",
          "row a.sal::text||1", "row "}},
        {"QuotedQualifiers", "SELECT \"emp\".ename FROM emp, dept WHERE \"emp\".deptno = dept.deptno",
         {"box emp ", "box dept ", "join emp.deptno = dept.deptno", "row \"emp\".ename||1", "row "}},
        {"Insert", "INSERT INTO emp (empno, ename) VALUES (1, 'x')",
         {"box emp ", "row empno|1", "row ename|'x'", "row "}},
        {"Update", "UPDATE emp SET sal = sal * 2 WHERE ename = 'x'",
         {"box emp ", "row sal|sal * 2", "row ename||||||= 'x'", "row "}},
        {"Delete", "DELETE FROM emp WHERE sal > 1", {"box emp ", "row sal||||||> 1", "row "}},
        {"RepeatedOrderKeyKeepsItsFirstPlace", "SELECT a.ename, a.sal FROM emp a ORDER BY a.sal DESC, a.ename, a.sal",
         {"box emp a", "row a.ename||1|昇順|2", "row a.sal||1|降順|1", "row "}},
        {"RepeatedSelectItemsTakeOneKeyEach", "SELECT a.ename, a.ename FROM emp a ORDER BY a.ename DESC, a.ename",
         {"box emp a", "row a.ename||1|降順|1", "row a.ename||1|昇順|2", "row "}},
        {"UnquotedNamesFoldAsTheServerFoldsThem",
         "SELECT E.ENAME FROM EMP E LEFT JOIN Dept D ON E.DEPTNO = D.DEPTNO WHERE E.SAL > 1",
         {"box emp E", "box dept D", "join E.deptno = D.deptno LEFT", "row E.ENAME||1", "row E.SAL||||||> 1", "row "}},
        {"Subquery", "SELECT s.sal FROM (SELECT empno, sal FROM emp) s",
         {"box (SELECT empno, sal FROM emp) s", "row s.sal||1", "row "}},
    };
    return cases;
}

inline const std::vector<const char *> &RefusedTexts()
{
    // Reading must raise for each of these. The text with (+) on both sides asks to keep all rows
    // of a and all rows of b, which neither LEFT nor RIGHT can say.
    static const std::vector<const char *> texts = {
        "SELECT a FROM emp a UNION SELECT b FROM dept b",
        "SELECT a FROM emp a FOR UPDATE",
        "SELECT a.x FROM emp a FULL JOIN dept b ON a.deptno = b.deptno",
        "SELECT a.x FROM emp a NATURAL JOIN dept b",
        "SELECT a.x FROM emp a JOIN dept b USING (deptno)",
        "SELECT a.x FROM (emp a JOIN dept b ON a.deptno = b.deptno) JOIN bonus c ON c.ename = a.ename",
        "SELECT a.x FROM emp a LEFT JOIN dept b ON a.deptno = b.deptno AND b.loc = 'X'",
        "SELECT a.x FROM emp a LEFT JOIN dept b ON a.deptno = b.deptno OR a.sal = b.deptno",
        "SELECT a.x FROM emp a, dept b WHERE a.deptno = b.deptno(+) AND a.sal(+) = b.deptno",
        "VACUUM emp",
    };
    return texts;
}

} // namespace sqldesigntest

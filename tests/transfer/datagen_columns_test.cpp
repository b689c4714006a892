// Statement and parameter texts of the column model.
#include "support/qstring_printer.h"
#include "transfer/datagen_columns.h"

#include <gtest/gtest.h>

namespace {

// One model is changed step by step and the statements are rebuilt after each change, so a step
// inherits the settings made before it. Column c starts without a generator and has to stay out of
// both statements.
TEST(DataGenColumns, StatementTexts)
{
    TDataGenModel m;
    m.Schema = QStringLiteral("s");
    m.Table = QStringLiteral("T");
    // The number in a parameter name is the index in Columns, not the position in the statement: k
    // is Columns[3] and gives :COL3 although it is third in the insert list.
    for (const char *n : {"a", "b", "c", "k"}) {
        TColParams c;
        c.ColumnName = QString::fromLatin1(n);
        c.DataType = QStringLiteral("integer");
        m.Columns.push_back(c);
    }
    m.Primary = {QStringLiteral("k")};
    m.Columns[0].SetType = stSeqNum;
    m.Columns[1].SetType = stVar;
    m.Columns[1].Variable = {QStringLiteral("now()")};
    m.Columns[3].SetType = stSeqNum;
    EXPECT_EQ(BuildInsertText(m, TGenMode::Normal),
              QStringLiteral("INSERT INTO \"s\".\"T\"(\"a\", \"b\", \"k\") VALUES (:COL0, now(), :COL3)"));
    // Being in Primary moves k to the WHERE clause as :KEY0, and its own stSeqNum setting puts
    // nothing into SET.
    EXPECT_EQ(BuildUpdateText(m), QStringLiteral("UPDATE \"s\".\"T\" SET \"a\" = :COL0, \"b\" = now()\nWHERE \"k\" = :KEY0"));
    // A fixed value over lines keeps them: a comment ends at its line.
    m.Columns[1].Variable = {QStringLiteral("(SELECT max(x) -- the largest"), QStringLiteral("   FROM t),")};
    // The schema and table given here replace those of the model, and the comma left after the
    // last line of the value is dropped.
    EXPECT_EQ(BuildInsertText(m, TGenMode::Normal, QStringLiteral("pg_temp"), QStringLiteral("copy")),
              QStringLiteral("INSERT INTO \"pg_temp\".\"copy\"(\"a\", \"b\", \"k\") VALUES (:COL0, (SELECT max(x) -- the largest\n   FROM t), :COL3)"));
    // The one-line form joins the lines with a space, so the break plus the three leading spaces
    // of the second line give four.
    EXPECT_EQ(FixedValueText(m.Columns[1].Variable), QStringLiteral("(SELECT max(x) -- the largest    FROM t)"));
    // A comment at a fixed value's end is ended there: the values after it stay values.
    m.Columns[1].Variable = {QStringLiteral("'x' -- 固定")};
    // Without the added line break the comment would swallow the comma and :COL3.
    EXPECT_EQ(BuildInsertText(m, TGenMode::Normal),
              QStringLiteral("INSERT INTO \"s\".\"T\"(\"a\", \"b\", \"k\") VALUES (:COL0, 'x' -- 固定\n, :COL3)"));
    // Two breaks in a row: the first ends the comment, the second is the one that stands before
    // WHERE anyway.
    EXPECT_EQ(BuildUpdateText(m), QStringLiteral("UPDATE \"s\".\"T\" SET \"a\" = :COL0, \"b\" = 'x' -- 固定\n\nWHERE \"k\" = :KEY0"));
    // A value that does not stay among the values is refused.
    for (const char *bad : {"1); DELETE FROM v; --", "'open", "(SELECT 1", "1)"}) {
        // In turn: a parenthesis that closes the VALUES list early, a literal left open, a
        // parenthesis left open, and one closed too often.
        m.Columns[1].Variable = {QString::fromUtf8(bad)};
        EXPECT_THROW(BuildInsertText(m, TGenMode::Normal), std::runtime_error) << bad;
    }
    // The last refused value has to go, or the next builds would throw as well.
    m.Columns[1].Variable = {QStringLiteral("now()")};
    // A parent value counts as 未指定 outside the per-parent mode.
    m.Columns[2].SetType = stMaster;
    m.Columns[2].LinkColumn = QStringLiteral("id");
    EXPECT_FALSE(BuildInsertText(m, TGenMode::Normal).contains(QStringLiteral("\"c\"")));
    EXPECT_TRUE(BuildInsertText(m, TGenMode::Master).contains(QStringLiteral("\"c\"")));
}

TEST(DataGenColumns, ParameterTexts)
{
    TColParams c;
    c.DataType = QStringLiteral("character varying");
    c.SetType = stSeqNum;
    c.NumFrom = 1;
    c.Marume = 1;
    c.FlgPrefix = true;
    c.StrPrefix = QStringLiteral("A");
    // With no upper bound set, nothing follows the ～ but the step in brackets.
    EXPECT_EQ(ParameterText(c), QStringLiteral("A + 1～(1)"));
    c.SetType = stRandNum;
    c.FlgPrefix = false;
    c.NumFrom = 0;
    c.NumTo = 100.5;
    c.Marume = 0;
    c.NullPar = 30;
    // A lower bound of 0 and a step of 0 are left out, while the NULL share is appended after a
    // space.
    EXPECT_EQ(ParameterText(c), QStringLiteral("～100.5 NULL30%"));
    // Reset, since the NULL share would otherwise be expected behind the dates too.
    c.NullPar = 0;
    c.SetType = stRandDtTm;
    c.DateFrom = QDateTime(QDate(2016, 1, 31), QTime(10, 0, 0));
    c.DateTo = QDateTime(QDate(2016, 2, 1), QTime(9, 0, 0));
    EXPECT_EQ(ParameterText(c), QStringLiteral("2016/01/31 10:00:00～2016/02/01 09:00:00"));
    c.SetType = stIn;
    c.Variable = {QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(ParameterText(c), QStringLiteral("a,b"));
    c.SetType = stLink;
    c.LinkTable = QStringLiteral("t");
    c.LinkColumn = QStringLiteral("c");
    EXPECT_EQ(ParameterText(c), QStringLiteral("t.c"));
    c.SetType = stRandStr;
    c.StrType = strMail;
    // The ranges, the list and the link set above are still in c: the text is chosen by SetType
    // alone and older settings must not leak into it.
    EXPECT_EQ(ParameterText(c), QStringLiteral("メールアドレス"));
}

} // namespace

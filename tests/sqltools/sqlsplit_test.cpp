// Statement splitting and line cleaning of the SQL window, without a server.
#include "platform/db/dbsql.h"
#include "sqltools/sqlsplit.h"
#include "support/qstring_printer.h"
#include "support/token_samples.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char *name;
    QStringList lines;
    QList<QStringList> statements; // collected lines of each statement
    QList<QPair<int, int>> ranges;   // first and last line of each
};

TEST(SqlSplit, StatementsEndAtSemicolonLines)
{
    const QList<SplitCase> cases = {
        {"single statement without end line", {"SELECT 1", "FROM t"}, {{"SELECT 1", "FROM t"}}, {{0, 1}}},
        {"semicolon line with blanks and tabs", {"SELECT 1;", " \t; \t", "UPDATE t SET a = 1;"},
         {{"SELECT 1;"}, {"UPDATE t SET a = 1;"}}, {{0, 1}, {2, 2}}},
        {"semicolon inside a line does not split", {"SELECT 1; SELECT 2"}, {{"SELECT 1; SELECT 2"}}, {{0, 0}}},
        {"consecutive statements without a semicolon line stay one", {"SELECT 1", "SELECT 2"},
         {{"SELECT 1", "SELECT 2"}}, {{0, 1}}},
        {"a semicolon line inside a dollar-quoted body belongs to the function",
         {"CREATE FUNCTION f() RETURNS int AS $$", "BEGIN RETURN 1", ";", "END $$ LANGUAGE plpgsql"},
         {{"CREATE FUNCTION f() RETURNS int AS $$", "BEGIN RETURN 1", ";", "END $$ LANGUAGE plpgsql"}}, {{0, 3}}},
        {"a semicolon line inside a literal or a block comment belongs to the statement",
         {"INSERT INTO t VALUES ('a", ";", "b')", ";", "/*", ";", "*/ SELECT 1"},
         {{"INSERT INTO t VALUES ('a", ";", "b')"}, {"/*", ";", "*/ SELECT 1"}}, {{0, 3}, {4, 6}}},
        {"only separators give empty statements", {";", "", ";"}, {{}, {""}}, {{0, 0}, {1, 2}}},
        {"trailing separator leaves nothing after it", {"SELECT 1", ";"}, {{"SELECT 1"}}, {{0, 1}}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TSqlStatementLines> got = SplitStatements(c.lines);
        ASSERT_EQ(got.size(), c.statements.size());
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Lines, c.statements[i]);
            EXPECT_EQ(got[i].FirstLine, c.ranges[i].first);
            EXPECT_EQ(got[i].LastLine, c.ranges[i].second);
        }
    }
}

TEST(SqlSplit, ExactModeTakesOnlyABareSemicolon)
{
    const QList<TSqlStatementLines> got = SplitStatements({"a", " ;", "b", ";", "c"}, true);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].Lines, QStringList({"a", " ;", "b"}));
    EXPECT_EQ(got[1].Lines, QStringList({"c"}));
    EXPECT_TRUE(IsStatementEnd(QStringLiteral("\x01;\x1f")));
    EXPECT_FALSE(IsStatementEnd(QStringLiteral("\x01;\x1f"), true));
}

TEST(SqlSplit, CleaningRemovesBlankAndRemarkLinesAtBothEnds)
{
    struct Case { const char *name; QStringList in, out; };
    const QList<Case> cases = {
        {"blank and remark lines around", {"", "REM comment", "remark\tx", "UPDATE t", "SET a=1", "  ", "REM"},
         {"UPDATE t", "SET a=1"}},
        {"remark inside kept", {"UPDATE t", "REM inner", "SET a=1"}, {"UPDATE t", "REM inner", "SET a=1"}},
        {"REMOVE is not a remark", {"REMOVE x"}, {"REMOVE x"}},
        {"REMARKS is not a remark", {"REMARKS"}, {"REMARKS"}},
        {"tabs become blanks in a select", {"select\ta", "from\tt"}, {"select a", "from t"}},
        {"tabs of a select on the last line", {"WITH x AS (VALUES (1))", "\tSELECT\t*"}, {"WITH x AS (VALUES (1))", " SELECT *"}},
        {"tabs of a select's literals, quoted names and bodies are data and stay",
         {"select\t'a\tb', $$c\td$$", "from\t\"t\tx\" -- e\tf"}, {"select 'a\tb', $$c\td$$", "from \"t\tx\" -- e f"}},
        {"tabs stay in other statements", {"UPDATE\tt", "SET a = '\t'"}, {"UPDATE\tt", "SET a = '\t'"}},
        {"only remarks give nothing", {"REM a", "", "rem"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CleanStatementLines(c.in), c.out);
    }
}

TEST(SqlSplit, SelectionCutsAtEveryLineBreak)
{
    EXPECT_EQ(SelectionLines(QStringLiteral("a\r\nb\nc\r")), QStringList({"a", "b", "c", ""}));
    EXPECT_EQ(SelectionLines(QStringLiteral("x")), QStringList({"x"}));
    QStringList breaks;
    EXPECT_EQ(SelectionLines(QStringLiteral("a\r\nb\nc\r"), &breaks), QStringList({"a", "b", "c", ""}));
    EXPECT_EQ(breaks, QStringList({"\r\n", "\n", "\r", ""}));
}

// A statement's text keeps the line ends of the text it was cut from (a literal spanning lines
// holds them), without the blank and remark lines at its ends; a place in the text sent is
// found back in its lines whatever their ends.
TEST(SqlSplit, StatementTextKeepsTheTextsLineEndsAndPlacesAreFoundInIt)
{
    struct Case {
        const char *name;
        QString text;
        QStringList sent; // each statement's text
    };
    const QList<Case> cases = {
        {"LF", QStringLiteral("REM x\nINSERT INTO t VALUES ('a\nb')\n;\nSELECT 1"),
         {QStringLiteral("INSERT INTO t VALUES ('a\nb')\n"), QStringLiteral("SELECT 1")}},
        {"CR LF", QStringLiteral("INSERT INTO t VALUES ($$a\r\nb$$)\r\n\r\n;\r\nSELECT 1\r\n"),
         {QStringLiteral("INSERT INTO t VALUES ($$a\r\nb$$)\r\n"), QStringLiteral("SELECT 1\r\n")}},
        {"mixed", QStringLiteral("SELECT 'a\rb\r\nc\nd'"), {QStringLiteral("SELECT 'a\rb\r\nc\nd'")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList breaks;
        const QStringList lines = SelectionLines(c.text, &breaks);
        QStringList sent;
        for (const TSqlStatementLines &st : SplitStatements(lines, false, {}, breaks))
            if (!st.Lines.isEmpty() && !TrimRemarkLines(st.Lines).isEmpty())
                sent << StatementText(st);
        EXPECT_EQ(sent, c.sent);
    }
    // "nosuch" at its place in the text sent, on the second line of a CR LF statement whose
    // first line is a remark.
    QStringList breaks;
    const QStringList lines = SelectionLines(QStringLiteral("REM x\r\nSELECT 1,\r\n  nosuch"), &breaks);
    const TSqlStatementLines st = SplitStatements(lines, false, {}, breaks).first();
    const QString sent = StatementText(st);
    int line = -1, column = -1;
    ASSERT_TRUE(StatementPlace(st, sent, int(sent.indexOf(QStringLiteral("nosuch"))) + 1, line, column));
    EXPECT_EQ(line, 2);
    EXPECT_EQ(column, 2);
    // Without their breaks the lines count as ended by LF.
    EXPECT_EQ(StatementText(TSqlStatementLines{{"a", "b"}, {}, 0, 1}), QStringLiteral("a\nb\n"));
}

// A run of the whole text writes the history from the reading that cuts the text into
// statements: the history's text is the one the text's own reading gives (every line ended by
// CR LF, a break inside a literal, quoted name, body or block comment kept as typed), for every
// value and name that holds a line break, ";" lines inside and outside tokens, lone CRs, and
// tokens opened or continued after the last ";" line (read there too).
TEST(SqlSplit, TheHistoryTextFromTheCutIsTheTextsOwnReading)
{
    QStringList texts = {
        QString(),
        QStringLiteral("a\n;\nb\n"),
        QStringLiteral("SELECT 'a\r\nb',\r\n\"c\rd\"\rFROM $$x\ny$$\n-- e\r\n/* f\ng */ t"),
        QStringLiteral("E'a'\n'b'\nc\n\n"),
        QStringLiteral("INSERT INTO t VALUES ('a\n;\nb')\n;\n/* x\n;\n/* y\n*/\n;*/\nSELECT 1\r;\r"),
        QStringLiteral("CREATE FUNCTION f() RETURNS int AS $$\nBEGIN\n;\nEND\n$$ LANGUAGE plpgsql\n;\n"),
        QStringLiteral("SELECT 1\n;\nSELECT 'open\nto the end\r\n;\n"),
        QStringLiteral("SELECT 1\n;\n-- remark\n'continued'\n'after the end'\n\"q\r\nname\"\n"),
    };
    for (const char *kind : {"value", "name"})
        for (const tokensamples::TSample &c : std::strcmp(kind, "value") == 0 ? tokensamples::ValueSamples()
                                                                                 : tokensamples::NameSamples())
            texts << QStringLiteral("INSERT INTO t\n  VALUES (1, %1)\n;\nSELECT %1\r\n").arg(c.Text);
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        TSqlRunText run = RunTextLines(text);
        const QList<TSqlRunStatement> cut = CutStatements(run, 0, {});
        EXPECT_EQ(RunHistoryText(run, u"\r\n"), SqlTextJoinedLines(text, u"\r\n"));
        // The run text's cut is the cut of its lines.
        QStringList breaks;
        const QStringList lines = SelectionLines(text, &breaks);
        ASSERT_EQ(run.lineCount(), lines.size());
        const QList<TSqlStatementLines> plain = SplitStatements(lines, false, {}, breaks);
        ASSERT_EQ(cut.size(), plain.size());
        for (qsizetype i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(cut.at(i).FirstLine, plain.at(i).FirstLine);
            EXPECT_EQ(cut.at(i).EndLine - cut.at(i).FirstLine, plain.at(i).Lines.size());
            EXPECT_EQ(cut.at(i).LastLine, plain.at(i).LastLine);
        }
    }
}

// Each statement of a run is read from the tokens of the one reading that cut the text, carried
// through the statement text's own rewriting (the blank and remark lines dropped at its ends,
// a SELECT's TABs made blanks, the lines' own breaks): what the data layer reads of it is what
// a reading of the statement's text alone gives, over literals, bodies and names that hold line
// breaks, ";" lines inside tokens, comments, TABs, colons and remark lines that open a literal.
// Where the cut's tokens are not the text's own (a token reaches into a dropped line, a colon
// that may be a parameter) the text is read again, and that is what the table says too.
TEST(SqlSplit, AStatementsAnalysisFromTheCutsTokensIsTheAnalysisOfItsText)
{
    struct Case {
        const char *name;
        QString text;
        bool shared; // every statement is analysed from the cut's tokens
    };
    QList<Case> cases = {
        {"plain statements, LF", QStringLiteral("INSERT INTO t VALUES (1, 'a')\n;\nUPDATE t SET v = 'b' WHERE id = 1\n;\n"), true},
        {"CR LF, remark and blank lines at both ends",
         QStringLiteral("REM first\r\n\r\nSELECT 1 -- one\r\n  , 2\r\nREMARK last\r\n\r\n;\r\nREM only a remark\r\n;\r\n"), true},
        {"lone CRs", QStringLiteral("SELECT 'a\rb'\r;\rDELETE FROM t\r;"), true},
        {"; lines inside a literal, a body and a block comment",
         QStringLiteral("INSERT INTO t VALUES ('a\n;\nb')\n;\nCREATE FUNCTION f() RETURNS int AS $$\nBEGIN\n;\nEND\n$$ "
                        "LANGUAGE plpgsql\n;\n/* x\n;\n/* y */\n;*/ SELECT 1\n;\n"),
         true},
        {"TABs of a SELECT outside and inside literals",
         QStringLiteral("SELECT\t'a\tb', $$c\td$$,\n\t\"t\tx\" -- e\tf\nFROM\tt\n;\nUPDATE\tt SET v = '\t'\n;\n"), true},
        {"a ; before a trailing comment, statements without a ; line",
         QStringLiteral("SELECT 1; -- done\nSELECT 2;\n\n"), true},
        {"a colon parameter and a slice are read again",
         QStringLiteral("SELECT * FROM t WHERE id = :id AND a[1:2] = b\n;\nSELECT :\"Name\", x::text\n;\n"), false},
        {"a remark line that opens a literal is read again",
         QStringLiteral("REM it's\nSELECT 1\n;\nSELECT 'x'\n;\n"), false},
        {"a literal that runs into the dropped remark lines at the end",
         QStringLiteral("SELECT 'open\nREM inside\n"), false},
        {"an open body to the end", QStringLiteral("SELECT 1\n;\nDO $$ BEGIN\n;\n"), true},
    };
    for (const char *kind : {"value", "name"})
        for (const tokensamples::TSample &c : std::strcmp(kind, "value") == 0 ? tokensamples::ValueSamples()
                                                                                 : tokensamples::NameSamples())
            cases.append({c.Name, QStringLiteral("REM a sample\r\nINSERT INTO t\n  VALUES (1, %1)\n;\nSELECT\t%1\r\n\n").arg(c.Text),
                          true});
    for (const Case &c : cases) {
        for (const bool standard : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (standard ? "" : ", backslashes escape"));
            db::SqlLexOptions options;
            options.standardStrings = standard;
            TSqlRunText run = RunTextLines(c.text);
            bool allShared = true;
            for (const TSqlRunStatement &st : CutStatements(run, 0, options)) {
                const TSqlStatementText read = ReadStatementText(run, st, options);
                if (read.Text.trimmed().isEmpty())
                    continue;
                // Analysed from the cut's tokens: shared, and no colon sends it to a reading of its own.
                allShared = allShared && read.SharedTokens
                            && db::analyzeSqlTokens(read.Text, read.Tokens, size_t(read.TokenCount), -read.From, options, true);
                if (read.SharedTokens) {
                    // The shared tokens, at their places in the statement's text, are its own.
                    std::vector<db::SqlToken> own = db::lexSql(read.Text, options);
                    ASSERT_EQ(qsizetype(own.size()), read.TokenCount);
                    for (qsizetype k = 0; k < read.TokenCount; ++k) {
                        EXPECT_EQ(read.Tokens[k].FStart - read.From, own[size_t(k)].FStart);
                        EXPECT_EQ(read.Tokens[k].FLength, own[size_t(k)].FLength);
                        EXPECT_EQ(read.Tokens[k].FKind, own[size_t(k)].FKind);
                        EXPECT_EQ(read.Tokens[k].FOpen, own[size_t(k)].FOpen);
                    }
                }
                for (const bool params : {true, false}) {
                    const db::AnalyzedSql got = AnalyzeStatementText(read, params);
                    const db::AnalyzedSql fresh = db::analyzeSql(read.Text, options, params);
                    EXPECT_EQ(int(got.info.kind), int(fresh.info.kind));
                    EXPECT_EQ(got.info.keyword, fresh.info.keyword);
                    EXPECT_EQ(got.info.cursorable, fresh.info.cursorable);
                    EXPECT_EQ(got.info.cursorText, fresh.info.cursorText);
                    EXPECT_EQ(got.info.returning, fresh.info.returning);
                    EXPECT_EQ(got.info.modifyingWith, fresh.info.modifyingWith);
                    EXPECT_EQ(got.info.callsRoutine, fresh.info.callsRoutine);
                    EXPECT_EQ(got.info.changesCatalog, fresh.info.changesCatalog);
                    EXPECT_EQ(got.info.changesSettings, fresh.info.changesSettings);
                    EXPECT_EQ(got.info.trailingSemicolon, fresh.info.trailingSemicolon);
                    EXPECT_EQ(got.params.text, fresh.params.text);
                    EXPECT_EQ(got.params.names, fresh.params.names);
                    EXPECT_EQ(got.params.markers.size(), fresh.params.markers.size());
                }
            }
            EXPECT_EQ(allShared, c.shared);
        }
    }
}

// The statement text read from the run text is the one its lines give, and a cut from a later
// line with other rules for literals (a statement set standard_conforming_strings) reads the
// rest again: the statements before keep theirs.
TEST(SqlSplit, TheRunTextsStatementsAreTheLinesStatementsAndARecutReadsTheRestAgain)
{
    const QString text = QStringLiteral("REM x\r\nSELECT\t1,\r\n\t'a\tb'\r\n;\r\nSET standard_conforming_strings = off\r\n;\r\n"
                                        "SELECT 'a\\'\r\n;\r\n' ;\r\n;\r\nSELECT 2\r\n");
    TSqlRunText run = RunTextLines(text);
    QList<TSqlRunStatement> cut = CutStatements(run, 0, {});
    QStringList breaks;
    const QStringList lines = SelectionLines(text, &breaks);
    const QList<TSqlStatementLines> plain = SplitStatements(lines, false, {}, breaks);
    ASSERT_EQ(cut.size(), plain.size());
    for (qsizetype i = 0; i < cut.size(); ++i)
        EXPECT_EQ(ReadStatementText(run, cut.at(i), {}).Text, StatementText(plain.at(i)));
    // With backslashes escaping, 'a\' ⏎ ; ⏎ ' is one literal from the third statement on.
    db::SqlLexOptions off;
    off.standardStrings = false;
    const QList<TSqlStatementLines> plainOff = SplitStatements(lines.mid(cut.at(2).FirstLine), false, off,
                                                               breaks.mid(cut.at(2).FirstLine));
    const QList<TSqlRunStatement> rest = CutStatements(run, cut.at(2).FirstLine, off);
    ASSERT_EQ(rest.size(), plainOff.size());
    ASSERT_EQ(rest.size(), 2);
    EXPECT_NE(rest.at(1).FirstLine, cut.at(3).FirstLine); // the ";" line inside the literal ends nothing
    for (qsizetype i = 0; i < rest.size(); ++i) {
        EXPECT_EQ(rest.at(i).FirstLine, plainOff.at(i).FirstLine + cut.at(2).FirstLine);
        const TSqlStatementText read = ReadStatementText(run, rest.at(i), off);
        EXPECT_EQ(read.Text, StatementText(plainOff.at(i), off));
        EXPECT_TRUE(read.SharedTokens);
    }
    // The first statement's tokens are kept and still its own.
    const TSqlStatementText first = ReadStatementText(run, cut.at(0), {});
    EXPECT_TRUE(first.SharedTokens);
    EXPECT_EQ(first.Text, QStringLiteral("SELECT 1,\r\n \'a\tb\'\r\n"));
    EXPECT_EQ(db::lexSql(first.Text).size(), size_t(first.TokenCount));
}

TEST(SqlSplit, TrailingSemicolonRules)
{
    using K = db::CommandKind;
    struct Case { const char *name; K kind; const char *text; bool drops; };
    const QList<Case> cases = {
        {"update", K::Update, "UPDATE t SET a = 1;\r\n", true},
        {"insert", K::Insert, "insert into t values (1);", true},
        {"commit", K::Commit, "COMMIT;", true},
        {"no semicolon", K::Delete, "DELETE FROM t", false},
        {"other kind keeps it", K::Other, "SET x = 1;", false},
        {"capital CREATE FUNCTION keeps it", K::Create, "CREATE FUNCTION f() RETURNS int AS 'select 1;' LANGUAGE sql;", false},
        {"capital CREATE TYPE keeps it", K::Create, "CREATE TYPE t AS (a int);", false},
        {"lower-case create function loses it", K::Create, "create function f() returns int as 'select 1;' language sql;", true},
        {"create table loses it", K::Create, "CREATE TABLE t (a int);", true},
        {"a semicolon inside a trailing comment is no end", K::Update, "UPDATE t SET a = 1 -- done;", false},
        {"a semicolon inside an unclosed literal is no end", K::Update, "UPDATE t SET a = 'x;", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DropsTrailingSemicolon(c.kind, QString::fromUtf8(c.text)), c.drops);
    }
    EXPECT_EQ(WithoutTrailingSemicolon(QStringLiteral("  SELECT 1;\r\n")), QStringLiteral("SELECT 1"));
    EXPECT_EQ(WithoutTrailingSemicolon(QStringLiteral("SELECT 1 -- x;")), QStringLiteral("SELECT 1 -- x;"));
    EXPECT_TRUE(IsCreateStatement(QStringLiteral("create table")));
    EXPECT_FALSE(IsCreateStatement(QStringLiteral(" CREATE")));
}

} // namespace

// The parts of the source editor that need no server: templates and their renaming, the
// statement cut of a source text, the attribute lines of composite types, DROP statements
// and the schema rewrite of a routine's script.
#include <gtest/gtest.h>

#include "core/kdsub_options.h"
#include "editors/name_template.h"
#include "editors/source_def.h"
#include "support/qstring_printer.h"

namespace {

struct SplitCase {
    const char *what;
    QStringList lines;
    QStringList statements;
};

// A cut happens at a line that holds nothing but a semicolon and blanks, and only while no dollar
// body, literal, quoted name or block comment is open. The semicolon line itself is dropped, the
// lines between two cuts are joined with a newline, and a piece of blanks or comments alone gives
// no statement.
TEST(SourceStatements, SemicolonLinesSplitOnlyOutsideBodiesLiteralsAndComments)
{
    // In the escape literal the backslash keeps the quote of "it's" from closing it, so the
    // literal stays open over the semicolon line until the lone quote on the third line. Read as a
    // plain literal it would end too early and be cut.
    const QList<SplitCase> cases = {
        {"plain list", {"DROP TYPE s.t", ";", "CREATE TYPE s.t AS (a int)", ";"},
         {"DROP TYPE s.t", "CREATE TYPE s.t AS (a int)"}},
        {"blanks around the semicolon", {"SELECT 1", "  ; \t", "SELECT 2"}, {"SELECT 1", "SELECT 2"}},
        {"dollar body keeps its semicolon line",
         {"CREATE FUNCTION f() RETURNS int AS $$", "BEGIN", "  RETURN 1", ";", "END", "$$ LANGUAGE plpgsql", ";",
          "SELECT 3"},
         {"CREATE FUNCTION f() RETURNS int AS $$\nBEGIN\n  RETURN 1\n;\nEND\n$$ LANGUAGE plpgsql", "SELECT 3"}},
        {"tagged dollar body", {"DO $x$", ";", "$x$", ";"}, {"DO $x$\n;\n$x$"}},
        {"literal over lines", {"SELECT 'a", ";", "b'", ";"}, {"SELECT 'a\n;\nb'"}},
        {"escape literal with a quote", {"SELECT E'it\\'s", ";", "'", ";"}, {"SELECT E'it\\'s\n;\n'"}},
        {"quoted name over lines", {"CREATE TABLE \"a", ";", "b\" (x int)", ";"}, {"CREATE TABLE \"a\n;\nb\" (x int)"}},
        {"block comment", {"SELECT 1 /*", ";", "*/", ";", "SELECT 2"}, {"SELECT 1 /*\n;\n*/", "SELECT 2"}},
        {"line comment does not hide the next line", {"SELECT 1 -- note", ";", "SELECT 2"}, {"SELECT 1 -- note", "SELECT 2"}},
        {"comments alone are no statement", {"SELECT 1", ";", "-- trailing note", "/* more */", ";", ""}, {"SELECT 1"}},
        {"blank statements are left out", {";", "", ";", "SELECT 1"}, {"SELECT 1"}},
        {"semicolon at a line end is no cut", {"SELECT 1;", "SELECT 2;"}, {"SELECT 1;\nSELECT 2;"}},
    };
    for (const SplitCase &c : cases)
        EXPECT_EQ(SplitSourceStatements(c.lines), c.statements) << c.what;
}

TEST(SourceTemplates, FunctionAndTypeTemplatesAsTheUserSeesThem)
{
    // The option is global and outlives a test, so the tests that depend on quoting set it
    // themselves. With it off, the mixed-case Calc keeps its case and gets quotes, while sales
    // stays bare.
    TkdOption::Global().UseLowerName = false;
    const QStringList f = FunctionTemplate("sales", "Calc");
    ASSERT_EQ(f.size(), 22);
    EXPECT_EQ(f.first(), "CREATE FUNCTION sales.\"Calc\"() /* (引数, 引数...) */");
    EXPECT_EQ(f.at(7), "$$ LANGUAGE plpgsql;");
    EXPECT_EQ(f.last(), "");
    const QStringList t = TypeTemplate("sales", "t");
    ASSERT_EQ(t.size(), 40);
    EXPECT_EQ(t.first(), "CREATE TYPE sales.t");
    EXPECT_EQ(t.at(9), "-- 範囲型の場合(Ver9.2から使用可)");
    EXPECT_EQ(t.last(), "CREATE TYPE name");
    // The template of a new function is one statement: its body's ";" never cuts it.
    EXPECT_EQ(SplitSourceStatements(f).size(), 1);
}

TEST(SourceTemplates, SchemaFirstThenNameFillsTheFirstLine)
{
    TkdOption::Global().UseLowerName = false;
    // The user leaves the schema box with an empty name, then types the name.
    QStringList lines = FunctionTemplate("public", "");
    // The old value is what gets replaced, so the calls have to follow the order of the user's
    // changes: public becomes sales, then the empty name in front of the parentheses becomes
    // "Total".
    EXPECT_TRUE(RenameInTemplate(lines, TTemplatePart::Schema, "public", "sales"));
    EXPECT_TRUE(RenameInTemplate(lines, TTemplatePart::Name, "", "\"Total\""));
    EXPECT_EQ(lines.first(), "CREATE FUNCTION sales.\"Total\"() /* (引数, 引数...) */");
    QStringList type = TypeTemplate("s", "t");
    EXPECT_TRUE(RenameInTemplate(type, TTemplatePart::Name, "t", "t2"));
    EXPECT_EQ(type.first(), "CREATE TYPE s.t2");
    EXPECT_EQ(type.last(), "CREATE TYPE name") << "only the first matching line changes";
}

TEST(SourceTypeText, CompositeAttributeLinesLineUpAndNeverJoinNameAndType)
{
    // After an indent of four the name is padded to 30 columns: one letter and 29 blanks. A name
    // of 30 characters or more leaves no padding, so one blank is put in to keep it apart from the
    // type.
    EXPECT_EQ(CompositeAttributeLine("a", "integer", false), "    a" + QString(29, ' ') + "integer,");
    EXPECT_EQ(CompositeAttributeLine("b", "text", true), "    b" + QString(29, ' ') + "text");
    const QString longName = QString(30, 'n');
    EXPECT_EQ(CompositeAttributeLine(longName, "text", true), "    " + longName + " text");
    EXPECT_EQ(CompositeAttributeLine("\"" + QString(40, 'x') + "\"", "int", true), "    \"" + QString(40, 'x') + "\" int");
}

TEST(SourceDrop, DropStatementsNameTheObjectAndItsArguments)
{
    TkdOption::Global().UseLowerName = false;
    // The first argument is the routine's kind letter as pg_proc.prokind has it: a window function
    // is dropped as a FUNCTION, while p and a have words of their own. The argument list goes in
    // as given, and an empty one still gets its parentheses.
    EXPECT_EQ(RoutineDropStatement(u'f', "s", "f", "int4,text", false), "DROP FUNCTION s.f(int4,text)");
    EXPECT_EQ(RoutineDropStatement(u'w', "s", "f", "", true), "DROP FUNCTION s.f() CASCADE");
    EXPECT_EQ(RoutineDropStatement(u'p', "Sales", "p", "int8", false), "DROP PROCEDURE \"Sales\".p(int8)");
    // The server refuses DROP FUNCTION of an aggregate.
    EXPECT_EQ(RoutineDropStatement(u'a', "s", "total", "int4", false), "DROP AGGREGATE s.total(int4)");
    EXPECT_EQ(TypeDropStatement("s", "a\"b", true), "DROP TYPE s.\"a\"\"b\" CASCADE");
}

TEST(SourceRoutineText, ScriptRewritesOnlyTheQualificationOfTheCreateLine)
{
    TRoutineDef d;
    d.Schema = "sales";
    d.Name = "calc_total";
    d.QuotedSchema = "sales";
    d.QuotedName = "calc_total";
    d.Definition = {"CREATE OR REPLACE FUNCTION sales.calc_total(p integer)", " RETURNS integer",
                    " LANGUAGE sql", "AS $function$ SELECT sales.calc_total(p - 1) FROM sales.orders $function$"};
    // With false the definition stays as it is. With true the schema and its dot in front of the
    // name on the first line give way to the third argument, which may be empty. A closing
    // semicolon line is added in both cases.
    const QStringList window = RoutineSourceLines(d, false, QString());
    EXPECT_EQ(window, d.Definition + QStringList{";"}) << "a window shows the text unchanged";
    const QStringList bare = RoutineSourceLines(d, true, QString());
    EXPECT_EQ(bare.first(), "CREATE OR REPLACE FUNCTION calc_total(p integer)");
    EXPECT_EQ(bare.at(3), d.Definition.at(3)) << "the body keeps its qualified names";
    EXPECT_EQ(bare.last(), ";");
    const QStringList other = RoutineSourceLines(d, true, "x.");
    EXPECT_EQ(other.first(), "CREATE OR REPLACE FUNCTION x.calc_total(p integer)");
    TRoutineDef p = d;
    // The qualification is found in its quoted form, so these two fields have to be spelled as the
    // definition spells them.
    p.QuotedSchema = "\"Sales\"";
    p.QuotedName = "\"Move\"";
    p.Definition = {"CREATE OR REPLACE PROCEDURE \"Sales\".\"Move\"()", " LANGUAGE sql", "AS $procedure$ SELECT 1 $procedure$"};
    EXPECT_EQ(RoutineSourceLines(p, true, QString()).first(), "CREATE OR REPLACE PROCEDURE \"Move\"()");
}

} // namespace

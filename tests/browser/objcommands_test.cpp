// Statements and rules of the object-list commands, without a window: every identifier goes
// through the quoting routine (hostile names stay one identifier), CASCADE only where it
// applies, the rename rule, and the user-command macros.
#include "browser/objcommands.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

TListObject Obj(int type, const char *schema, const char *name, const char *table = "", const char *args = "")
{
    TListObject o;
    o.Type = type;
    o.Schema = u(schema);
    o.Name = u(name);
    o.Table = u(table);
    o.Arguments = u(args);
    return o;
}

TEST(ObjectCommandStatements, DropByType)
{
    struct Case {
        TListObject O;
        bool Cascade;
        const char *Sql;
    };
    const Case cases[] = {
        {Obj(45, "s", "t"), false, "DROP TABLE s.t"},
        {Obj(45, "s", "t"), true, "DROP TABLE s.t CASCADE"},
        {Obj(46, "s", "i"), true, "DROP INDEX s.i"},
        {Obj(47, "s", "v"), true, "DROP VIEW s.v"},
        {Obj(52, "s", "f", "", "integer, text"), true, "DROP FUNCTION s.f(integer, text) CASCADE"},
        {Obj(55, "s", "ty"), false, "DROP TYPE s.ty"},
        {Obj(57, "s", "tr", "t"), true, "DROP TRIGGER tr ON s.t"},
        {Obj(58, "s", "q"), true, "DROP SEQUENCE s.q"},
        {Obj(66, "s", "c", "t"), true, "ALTER TABLE s.t DROP CONSTRAINT c"},
        {Obj(127, "s", "r", "t"), false, "DROP RULE r ON s.t"},
        // hostile names: quotes, blanks, dots, slashes, mixed case, Japanese
        {Obj(45, "My Schema", "a\"b.c/d"), false, "DROP TABLE \"My Schema\".\"a\"\"b.c/d\""},
        {Obj(57, "s", "Tr", "表 1"), false, "DROP TRIGGER \"Tr\" ON s.\"表 1\""},
        {Obj(4, "s", "x"), false, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DropStatement(c.O, c.Cascade), u(c.Sql)) << c.Sql;
}

TEST(ObjectCommandStatements, RenameByType)
{
    struct Case {
        TListObject O;
        const char *NewName;
        const char *Sql;
    };
    const Case cases[] = {
        {Obj(45, "s", "t"), "u", "ALTER TABLE s.t RENAME TO u"},
        {Obj(46, "s", "i"), "j", "ALTER INDEX  s.i RENAME TO j"},
        {Obj(47, "s", "v"), "Big", "ALTER VIEW s.v RENAME TO \"Big\""},
        {Obj(52, "s", "f", "", "integer"), "g", "ALTER FUNCTION s.f (integer)  RENAME TO g"},
        {Obj(55, "s", "ty"), "a.b", "ALTER TYPE s.ty RENAME TO \"a.b\""},
        // the trigger's table is qualified, never found through the search path
        {Obj(57, "s", "tr", "t"), "tr2", "ALTER TRIGGER tr ON s.t RENAME TO tr2"},
        {Obj(58, "s", "q"), "q\"2", "ALTER SEQUENCE s.q RENAME TO \"q\"\"2\""},
        {Obj(127, "s", "r", "t"), "r2", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RenameStatement(c.O, u(c.NewName)), u(c.Sql)) << c.Sql;
    EXPECT_EQ(RenameStatement(Obj(66, "s", "c", "ignored"), u("d"), u("tab")),
              u("ALTER TABLE s.tab RENAME CONSTRAINT c TO d"));
}

TEST(ObjectCommandStatements, WhoMayBeRenamed)
{
    struct Case {
        int Type;
        const char *Schema;
        int Ver;
        bool May;
    };
    const Case cases[] = {
        {45, "login", 150000, true},  {46, "login", 150000, true}, {47, "login", 150000, true},
        {52, "login", 150000, true},  {55, "login", 150000, true}, {57, "login", 150000, true},
        {58, "login", 150000, true},  {66, "login", 90200, true},  {66, "login", 90199, false},
        {127, "login", 150000, false}, {45, "other", 150000, false}, {45, "Login", 150000, false},
        {4, "login", 150000, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MayRenameObject(Obj(c.Type, c.Schema, "x"), u("login"), c.Ver), c.May)
            << c.Type << " " << c.Schema << " " << c.Ver;
}

TEST(ObjectCommandStatements, ReindexLinesQuote)
{
    EXPECT_EQ(ReindexLines(u("s"), u("Ix 1")), QStringList({u("REINDEX INDEX s.\"Ix 1\""), u(";")}));
}

TEST(UserCommandMacros, ReplacedPerRow)
{
    QStringList sub;
    for (int i = 0; i < 13; ++i)
        sub << u("v%1").arg(i);
    sub[0] = u("sales");
    sub[1] = u("TABLE");
    struct Case {
        const char *Sql;
        const char *Expected;
    };
    const Case cases[] = {
        {"ANALYZE &OWNER.&NAME", "ANALYZE sales.orders"},
        {"analyze &owner.&name", "analyze sales.orders"},
        {"&TYPE &0", "TABLE orders"},
        // &12 is sub-item 11, not &1 followed by "2"
        {"&12|&1", "v11|sales"},
        {"SELECT '&'", "SELECT '&'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpandUserMacros(u(c.Sql), u("orders"), sub), u(c.Expected)) << c.Sql;
}

// One pass over the command's own text: a value put in is never read for macros again, and a
// value inside a quoted name or a literal stays that one name or text.
TEST(UserCommandMacros, ValuesAreNeverReadAgainAndStayInsideTheirQuotes)
{
    struct Case {
        const char *Sql, *Caption, *Schema, *Expected;
    };
    const Case cases[] = {
        {"DELETE FROM \"&OWNER\".\"&NAME\"", "x&TYPE", "s", "DELETE FROM \"s\".\"x&TYPE\""},
        {"DELETE FROM \"&OWNER\".\"&NAME\"", "y&OWNER", "s&NAME", "DELETE FROM \"s&NAME\".\"y&OWNER\""},
        {"&NAME/&1", "&1", "s", "\"&1\"/s"},
        {"\"&NAME\"", "p\"t", "s", "\"p\"\"t\""},
        {"SELECT '&NAME'", "o'x", "s", "SELECT 'o''x'"},
        {"SELECT E'&NAME'", "a\\'b", "s", "SELECT E'a\\\\''b'"},
        {"SELECT &NAME -- &OWNER", "ＰＴ", "kb", "SELECT \"ＰＴ\" -- kb"},
        {"&9 &NAMES &", "t", "s", "&9 tS &"},
        // inside a routine's dollar-quoted body the quoted name or literal around the macro counts
        {"DO $$BEGIN PERFORM 1 FROM \"&OWNER\".\"&NAME\"; END$$", "p\"t", "k\"b",
         "DO $$BEGIN PERFORM 1 FROM \"k\"\"b\".\"p\"\"t\"; END$$"},
        {"DO $f$ BEGIN RAISE NOTICE '&NAME'; END $f$", "o'x", "s", "DO $f$ BEGIN RAISE NOTICE 'o''x'; END $f$"},
        {"DO $a$ BEGIN EXECUTE $b$ SELECT \"&NAME\" $b$; END $a$", "c\"d", "s",
         "DO $a$ BEGIN EXECUTE $b$ SELECT \"c\"\"d\" $b$; END $a$"},
        {"SELECT $$&NAME$$", "p\"t", "s", "SELECT $$\"p\"\"t\"$$"}, // a body is read as SQL
        {"SELECT $$ \"&NAME", "p\"t", "s", "SELECT $$ \"p\"\"t"}, // an open body and name
        // a value that holds the body's tag: the body is closed by a tag its text does not hold
        {"DO $$BEGIN DELETE FROM \"&OWNER\".\"&NAME\"; END$$", "v$$w", "s",
         "DO $q$BEGIN DELETE FROM \"s\".\"v$$w\"; END$q$"},
        {"DO $$BEGIN RAISE NOTICE '&NAME'; END$$", "$q$$$", "s", "DO $q1$BEGIN RAISE NOTICE '$q$$$'; END$q1$"},
        {"DO $f$ BEGIN PERFORM '&NAME'; END $f$", "a$f$b", "s", "DO $f1$ BEGIN PERFORM 'a$f$b'; END $f1$"},
        {"DO $a$ BEGIN EXECUTE $b$ SELECT '&NAME' $b$; END $a$", "$a$$b$", "s",
         "DO $a1$ BEGIN EXECUTE $b1$ SELECT '$a$$b$' $b1$; END $a1$"},
        {"DO $$ SELECT 1 $$; SELECT \"&NAME\"", "v$$w", "s", "DO $$ SELECT 1 $$; SELECT \"v$$w\""},
        // a body ending with "$q" would close early under $q$ too: the next tag is taken
        {"DO $$SELECT 1; -- &NAME$$", "$$x$q", "s", "DO $q1$SELECT 1; -- $$x$q$q1$"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpandUserMacros(u(c.Sql), u(c.Caption), {u(c.Schema), u("TABLE"), u("x")}), u(c.Expected)) << c.Sql;
}

// A value never ends the comment it stands in, and between tokens the caption and the schema
// are identifiers by the server's rule; a part of a word the command makes up stays one word.
TEST(UserCommandMacros, AValueNeverEndsItsCommentAndBetweenTokensIsAName)
{
    struct Case {
        const char *Sql, *Caption, *Schema, *Expected;
    };
    const Case cases[] = {
        {"-- 対象: &OWNER.&NAME\nSELECT 1", "x\nDELETE FROM mn.victim;--", "s",
         "-- 対象: s.x\\x0aDELETE FROM mn.victim;--\nSELECT 1"},
        {"-- &NAME\r\nSELECT 1", "x\r\nDELETE FROM v", "s", "-- x\\x0d\\x0aDELETE FROM v\r\nSELECT 1"},
        {"/* 対象: &NAME */ SELECT 1", "a*/DELETE FROM v;/*", "s", "/* 対象: a*\\x2fDELETE FROM v;/\\x2a */ SELECT 1"},
        {"/*&NAME*/ SELECT 1", "/x/", "s", "/*\\x2fx\\x2f*/ SELECT 1"},
        {"SELECT count(*) FROM &OWNER.&NAME", "x;DELETE FROM v", "s", "SELECT count(*) FROM s.\"x;DELETE FROM v\""},
        {"SELECT count(*) FROM &OWNER.&NAME", "x\nDELETE FROM v;--", "s",
         "SELECT count(*) FROM s.\"x\nDELETE FROM v;--\""},
        {"SELECT * FROM &1.&0", "Orders", "My S", "SELECT * FROM \"My S\".\"Orders\""},
        {"SELECT * FROM &OWNER.&NAME", "orders", "sales", "SELECT * FROM sales.orders"},
        {"CREATE TABLE &OWNER.&NAME_bak (LIKE &OWNER.&NAME)", "Orders", "s",
         "CREATE TABLE s.Orders_bak (LIKE s.\"Orders\")"},
        {"SELECT 1 FROM t WHERE a = -&2", "x", "s", "SELECT 1 FROM t WHERE a = -TABLE"},
        {"SELECT U&\"&NAME\"", "a\\b\"", "s", "SELECT U&\"a\\\\b\"\"\""},
        {"SELECT U&'&NAME' UESCAPE '!'", "a!b'", "s", "SELECT U&'a!!b''' UESCAPE '!'"},
        {"DO $$BEGIN -- &NAME\n PERFORM 1; END$$", "x\nv$$w", "s", "DO $q$BEGIN -- x\\x0av$$w\n PERFORM 1; END$q$"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpandUserMacros(u(c.Sql), u(c.Caption), {u(c.Schema), u("TABLE"), u("x")}), u(c.Expected)) << c.Sql;

    // A literal read with standard_conforming_strings off takes a backslash as an escape.
    db::SqlLexOptions off;
    off.standardStrings = false;
    EXPECT_EQ(ExpandUserMacros(u("SELECT '&NAME'"), u("a\\'b"), {u("s"), u("TABLE")}, off), u("SELECT 'a\\\\''b'"));
    EXPECT_EQ(ExpandUserMacros(u("SELECT '&NAME'"), u("a\\'b"), {u("s"), u("TABLE")}), u("SELECT 'a\\''b'"));
}

// A value that cannot stand where its macro is: nothing is written, and the message names the
// value (a line break as \x0a) and the macro.
TEST(UserCommandMacros, AValueThatCannotStandThereIsRefusedNamingItAndTheMacro)
{
    struct Case {
        const char *Sql, *Caption, *Other, *Shown, *Macro;
    };
    const Case cases[] = {
        {"CREATE TABLE &NAME_bak (a int)", "a b", "x", "a b", "&NAME"},
        {"CREATE TABLE bak_&NAME (a int)", "x\nDELETE FROM v", "x", "x\\x0aDELETE FROM v", "&NAME"},
        {"SELECT * FROM t WHERE oid = &3", "t", "1; DELETE FROM v", "1; DELETE FROM v", "&3"},
        {"SELECT * FROM t WHERE c = &3", "t", "x -- rest", "x -- rest", "&3"},
        {"SELECT * FROM t WHERE c = &3", "t", "it's", "it's", "&3"},
        {"SELECT * FROM t WHERE c = &3", "t", "1) OR (1 = 1", "1) OR (1 = 1", "&3"},
        {"SELECT * FROM t WHERE c = &3", "t", "1\n", "1\\x0a", "&3"},
    };
    for (const Case &c : cases) {
        try {
            const QString text = ExpandUserMacros(u(c.Sql), u(c.Caption), {u("s"), u("TABLE"), u(c.Other), u("y")});
            ADD_FAILURE() << c.Sql << " gave " << text.toStdString();
        } catch (const EUserMacroValue &e) {
            EXPECT_TRUE(e.Message().startsWith(u("「%1」は、マクロ %2 の位置には置けません。").arg(u(c.Shown), u(c.Macro))))
                << e.Message().toStdString();
        }
    }
}

} // namespace

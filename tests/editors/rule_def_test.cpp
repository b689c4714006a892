// The rule definition without a server: cutting the printed definition into condition and
// action, the enclosing pair of the condition, and the CREATE, COMMENT and DROP text.
#include "core/kdsub_options.h"
#include "editors/rule_def.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <utility>

// Each case gives a printed definition and the two parts expected from it. The words WHERE and DO
// count only outside literals, quoted names and parentheses, so the cases place them in exactly
// those spots to catch a plain text search.
TEST(RuleDefinition, SplitsConditionAndActionAtTheTopLevel)
{
    struct Case {
        const char *what;
        const char *definition;
        const char *where;
        const char *action;
    };
    // The expected condition has no WHERE and no enclosing pair. The action starts after DO and an
    // optional INSTEAD, without leading blanks, and keeps its closing semicolon. A rule without a
    // condition gives an empty string.
    const Case cases[] = {
        {"INSTEAD NOTHING", "CREATE RULE r AS\n    ON DELETE TO s.t DO INSTEAD NOTHING;", "", "NOTHING;"},
        {"ALSO with one action", "CREATE RULE r AS\n    ON INSERT TO s.t DO  INSERT INTO s.log (a)\n  VALUES (new.a);", "",
         "INSERT INTO s.log (a)\n  VALUES (new.a);"},
        {"operator condition loses its pair", "CREATE RULE r AS\n    ON UPDATE TO s.t\n   WHERE (old.a <> new.a) DO INSTEAD NOTHING;",
         "old.a <> new.a", "NOTHING;"},
        {"function-call condition keeps its text", "CREATE RULE r AS\n    ON UPDATE TO s.t\n   WHERE s.f(new.a) DO  NOTHING;",
         "s.f(new.a)", "NOTHING;"},
        {"two pairs are not one", "CREATE RULE r AS ON UPDATE TO s.t WHERE (new.a > 0) AND (new.b > 0) DO NOTHING;",
         "(new.a > 0) AND (new.b > 0)", "NOTHING;"},
        {"' DO ' and ' WHERE ' in literals", "CREATE RULE r AS ON INSERT TO s.t WHERE (new.b = ' DO ') DO INSTEAD  INSERT INTO s.log (b) VALUES (' WHERE ');",
         "new.b = ' DO '", "INSERT INTO s.log (b) VALUES (' WHERE ');"},
        {"quoted names that read as words", "CREATE RULE \"do\" AS ON INSERT TO \"where\".\"DO\" DO INSTEAD NOTHING;", "", "NOTHING;"},
        {"multi-action list", "CREATE RULE r AS ON INSERT TO s.t DO INSTEAD ( INSERT INTO s.a VALUES (1);\n INSERT INTO s.b VALUES (2);\n);",
         "", "( INSERT INTO s.a VALUES (1);\n INSERT INTO s.b VALUES (2);\n);"},
        {"subquery condition with DO inside parentheses",
         "CREATE RULE r AS ON INSERT TO s.t WHERE (EXISTS ( SELECT 1 FROM s.x WHERE x.c = 'a DO b')) DO NOTHING;",
         "EXISTS ( SELECT 1 FROM s.x WHERE x.c = 'a DO b')", "NOTHING;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TRuleParts p = SplitRuleDefinition(QString::fromUtf8(c.definition));
        EXPECT_EQ(p.Where, QString::fromUtf8(c.where));
        EXPECT_EQ(p.Action, QString::fromUtf8(c.action));
    }
}

// The pair goes only if the first parenthesis is closed by the last character. In "(a) OR (b)" it
// closes after a, so stripping both ends would leave the broken "a) OR (b". One call removes one
// pair, and a parenthesis inside a literal does not count.
TEST(RuleDefinition, EnclosingPairOnlyWhenTheFirstParenthesisClosesAtTheEnd)
{
    EXPECT_EQ(StripEnclosingParentheses(" (a > 1) "), "a > 1");
    EXPECT_EQ(StripEnclosingParentheses("((a > 1))"), "(a > 1)");
    EXPECT_EQ(StripEnclosingParentheses("(a) OR (b)"), "(a) OR (b)");
    EXPECT_EQ(StripEnclosingParentheses("f(a)"), "f(a)");
    EXPECT_EQ(StripEnclosingParentheses("(a = ')')"), "a = ')'");
    EXPECT_EQ(StripEnclosingParentheses("()"), "");
}

// Names quoted only where they need it, for the time of one test.
struct LowerNameOff {
    // std::exchange stores the old value and switches the option off in one step; the destructor
    // puts it back even when a test returns early, so later tests see the option unchanged.
    bool Saved = std::exchange(TkdOption::Global().UseLowerName, false);
    ~LowerNameOff() { TkdOption::Global().UseLowerName = Saved; }
};

TEST(RuleLines, NewRuleWithDefaultsGivesTheFiveLines)
{
    // The guard needs a name: an unnamed temporary would be destroyed at the end of this line and
    // restore the option before the checks.
    const LowerNameOff names;
    TRuleDef d;
    d.Schema = "s";
    d.Table = "t";
    d.Name = "r";
    // The untouched fields show the defaults: INSERT, no INSTEAD, no condition, and NOTHING for an
    // empty action. "DO " keeps its trailing blank, and the terminator is a line of its own.
    EXPECT_EQ(RuleCreateLines(d, "s."),
              QStringList({"CREATE OR REPLACE RULE r AS", "ON INSERT TO s.t", "DO ", "NOTHING", ";"}));
}

TEST(RuleLines, ConditionActionCommentAndQuotedNames)
{
    const LowerNameOff names;
    TRuleDef d;
    d.Table = "My Table";
    d.Name = "名前 \"x\"";
    d.Event = TRuleEvent::Update;
    d.Instead = true;
    d.Where = "old.a <> new.a\n  AND true";
    d.Action = "( UPDATE x SET a = 1;\n DELETE FROM y;\n);";
    d.HasComment = true;
    d.Comment = "it's";
    // Condition and action are split at their line breaks, so each list entry is a single line.
    // The table is qualified by the prefix passed in, already quoted; d.Schema stays unset here.
    EXPECT_EQ(RuleCreateLines(d, "\"S.1\"."),
              QStringList({"CREATE OR REPLACE RULE \"名前 \"\"x\"\"\" AS", "ON UPDATE TO \"S.1\".\"My Table\"", "WHERE",
                           "old.a <> new.a", "  AND true", "DO INSTEAD", "( UPDATE x SET a = 1;", " DELETE FROM y;", ");", ";",
                           "COMMENT ON RULE \"名前 \"\"x\"\"\" ON \"S.1\".\"My Table\" IS 'it''s'", ";"}));
    // An empty comment that exists is written too; none is written without one.
    d.Comment.clear();
    // The rule takes entries 0 to 9, from CREATE to its terminator, so the comment statement is
    // entry 10. Without a comment the list ends there, hence the size of 10 below.
    EXPECT_EQ(RuleCreateLines(d, "").value(10), "COMMENT ON RULE \"名前 \"\"x\"\"\" ON \"My Table\" IS ''");
    d.HasComment = false;
    EXPECT_EQ(RuleCreateLines(d, "").size(), 10);
}

TEST(RuleLines, DropNamesTheSchemaAlwaysAndCascadeOnRequest)
{
    const LowerNameOff names;
    // The schema is passed bare, unlike the prefix of RuleCreateLines, and quoted here: "a.b" must
    // become one quoted identifier, not a schema and a name. T needs quotes because the server
    // folds unquoted names to lower case.
    EXPECT_EQ(RuleDropStatement("a.b", "T", "r", false), "DROP RULE r ON \"a.b\".\"T\"");
    EXPECT_EQ(RuleDropStatement("s", "t", "r", true), "DROP RULE r ON s.t CASCADE");
}

TEST(RuleEvents, CodesAndWords)
{
    // The codes are characters, not numbers, and UPDATE comes before INSERT.
    EXPECT_EQ(RuleEventOfCode(u'1'), TRuleEvent::Select);
    EXPECT_EQ(RuleEventOfCode(u'2'), TRuleEvent::Update);
    EXPECT_EQ(RuleEventOfCode(u'3'), TRuleEvent::Insert);
    EXPECT_EQ(RuleEventOfCode(u'4'), TRuleEvent::Delete);
    EXPECT_EQ(RuleEventWord(TRuleEvent::Delete), "DELETE");
    TRuleDef view;
    view.Name = "_RETURN";
    view.Event = TRuleEvent::Select;
    // The name alone does not decide: the same "_RETURN" stops counting as a view's rule once its
    // event is INSERT.
    EXPECT_TRUE(IsViewRule(view));
    view.Event = TRuleEvent::Insert;
    EXPECT_FALSE(IsViewRule(view));
}

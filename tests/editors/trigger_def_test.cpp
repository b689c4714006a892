// The trigger editor's plain parts: type bits, argument bytes, the WHEN cut from the printed
// definition, the argument and column boxes, the CREATE text, and the control rules as a
// table of cases.
#include "core/kdsub_options.h"
#include "editors/trigger_def.h"
#include "editors/trigger_editor.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

// Checks the functions that carry a trigger between its catalog form, a TTriggerDef, the text of
// the editor's boxes and the CREATE script, and the rules that tie the editor's ticks together.
// The tests open no connection: each builds its input in memory, calls the function and compares
// the result. Def() supplies the base definition for the CREATE text tests, and In() turns a list
// of words into the ticks for the control rules. Where a value can be written back, the test goes
// both ways, so reading and writing have to change together. The state the tests share is the
// global option set in SetUp.
class TriggerDefTest : public ::testing::Test
{
protected:
    // The option is global to the process, so it is set before each test and no result depends on
    // what an earlier test left.
    void SetUp() override { TkdOption::Global().UseLowerName = false; }
};

TEST_F(TriggerDefTest, TypeBitsDecideTimingAndEventsWhateverTheName)
{
    // The cases show the bits: 1 row, 2 BEFORE, 4 INSERT, 8 DELETE, 16 UPDATE, 32 TRUNCATE, 64
    // INSTEAD OF.
    struct Case {
        int bits;
        TTriggerTiming timing;
        bool row, ins, del, upd, trunc;
    };
    // AFTER has no bit of its own; it is what remains when neither 2 nor 64 is set, so 8 alone is
    // an AFTER DELETE statement trigger. 1 + 64 + 4 + 16 = 85 is INSTEAD OF, row level, for INSERT
    // and UPDATE.
    const QList<Case> cases = {
        {1 | 2 | 4, TTriggerTiming::Before, true, true, false, false, false},
        {4 | 8 | 16 | 32, TTriggerTiming::After, false, true, true, true, true},
        {1 | 64 | 4 | 16, TTriggerTiming::InsteadOf, true, true, false, true, false},
        {8, TTriggerTiming::After, false, false, true, false, false},
        {1 | 2 | 16, TTriggerTiming::Before, true, false, false, true, false},
    };
    for (const Case &c : cases) {
        TTriggerDef d;
        d.Name = QStringLiteral("after_insert_before_delete"); // a name never decides anything
        DecodeTriggerType(c.bits, d);
        EXPECT_EQ(d.Timing, c.timing) << c.bits;
        EXPECT_EQ(d.Row, c.row) << c.bits;
        EXPECT_EQ(d.Insert, c.ins) << c.bits;
        EXPECT_EQ(d.Delete, c.del) << c.bits;
        EXPECT_EQ(d.Update, c.upd) << c.bits;
        EXPECT_EQ(d.Truncate, c.trunc) << c.bits;
        // The way back has to give the same number, for example 1 + 2 + 4 = 7 again, so no bit is
        // lost between reading a trigger and writing it.
        EXPECT_EQ(EncodeTriggerType(d), c.bits);
    }
}

TEST_F(TriggerDefTest, ArgumentBytesSplitAtZeroBytes)
{
    // No bytes means no arguments, not one empty argument.
    EXPECT_EQ(SplitTriggerArgs(QByteArray()), QStringList());
    // The zero byte ends an argument and does not separate two, so this is one argument with no
    // empty one after it. The length is passed because QByteArray would otherwise stop at the
    // first zero.
    EXPECT_EQ(SplitTriggerArgs(QByteArray("a\0", 2)), QStringList({"a"}));
    // Two zeros in a row enclose an empty argument, which must keep its place; quotes and commas
    // are plain characters here. The 11 bytes are 4 + 1, then 1, then 4 + 1.
    EXPECT_EQ(SplitTriggerArgs(QByteArray("it's\0\0x, y\0", 11)), QStringList({"it's", "", "x, y"}));
    EXPECT_EQ(SplitTriggerArgs(QByteArray("日本\0", 7)), QStringList({"日本"}));
    // An argument that begins with a byte-order mark keeps it.
    EXPECT_EQ(SplitTriggerArgs(QByteArray("\xEF\xBB\xBF" "a\0\xEF\xBB\xBF\0", 9)),
              QStringList({QString(QChar(0xFEFF)) + QStringLiteral("a"), QString(QChar(0xFEFF))}));
}

TEST_F(TriggerDefTest, WhenIsCutAtTheTopLevel)
{
    // An empty when stands for a definition without the clause; otherwise it holds the condition
    // with its outer parentheses.
    struct Case {
        const char *def;
        const char *when;
    };
    // The third case sets every trap at once: a trigger named "when", a table named "execute",
    // both words in a literal of the condition and WHEN in an argument. The fourth has a bare name
    // containing the word and a whole false clause inside an argument. Doubled parentheses stay
    // doubled.
    const QList<Case> cases = {
        {"CREATE TRIGGER t BEFORE INSERT ON s.x FOR EACH ROW EXECUTE FUNCTION s.f()", ""},
        {"CREATE TRIGGER t BEFORE UPDATE ON s.x FOR EACH ROW WHEN (old.a IS DISTINCT FROM new.a) EXECUTE FUNCTION s.f()",
         "(old.a IS DISTINCT FROM new.a)"},
        // words inside literals, quoted names and parentheses do not count
        {"CREATE TRIGGER \"when\" AFTER INSERT ON s.\"execute\" FOR EACH ROW WHEN ((new.\"when\" = 'EXECUTE WHEN'::text)) "
         "EXECUTE FUNCTION s.f('WHEN')",
         "((new.\"when\" = 'EXECUTE WHEN'::text))"},
        {"CREATE TRIGGER each_when AFTER DELETE ON s.x FOR EACH STATEMENT EXECUTE FUNCTION s.f('FOR EACH ROW WHEN (x) EXECUTE')",
         ""},
        {"CREATE TRIGGER t AFTER UPDATE ON s.x FOR EACH ROW WHEN (new.a > (SELECT 1 WHERE true)) EXECUTE FUNCTION s.f()",
         "(new.a > (SELECT 1 WHERE true))"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CutTriggerWhen(QString::fromUtf8(c.def)), QString::fromUtf8(c.when)) << c.def;
}

TEST_F(TriggerDefTest, ArgumentBoxReadsLiteralsAndBareWords)
{
    struct Case {
        const char *text;
        bool ok;
        QStringList args;
    };
    // Blank text gives no arguments, while '' gives one empty argument. A bare word counts as an
    // argument, and a backslash in a literal is an ordinary character. Refused are an open
    // literal, text after a closing quote, a quote inside a bare word, and an empty item, also
    // after a last comma.
    const QList<Case> cases = {
        {"", true, {}},
        {"   ", true, {}},
        {"x", true, {"x"}},
        {"'a', 'b'", true, {"a", "b"}},
        {"'it''s', x , '日本'", true, {"it's", "x", "日本"}},
        {"'a,b'", true, {"a,b"}},
        {"''", true, {""}},
        {"'a\\b'", true, {"a\\b"}},
        {"'abc", false, {}},
        {"'a' b", false, {}},
        {"a'b", false, {}},
        {"a,,b", false, {}},
        {"a,", false, {}},
    };
    for (const Case &c : cases) {
        // The list starts filled so that both outcomes show: success has to replace the content,
        // even with nothing for blank text, and a refusal has to leave it alone.
        QStringList args{"unchanged"};
        QString error;
        EXPECT_EQ(ParseTriggerArgs(QString::fromUtf8(c.text), args, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(args, c.args) << c.text;
            // what the box shows reads back the same
            QStringList again;
            // Lists are compared and not texts, because the spacing and quoting typed by the user
            // are not part of the list and cannot come back.
            EXPECT_TRUE(ParseTriggerArgs(TriggerArgsText(args), again, error));
            EXPECT_EQ(again, args) << c.text;
        } else {
            EXPECT_EQ(args, QStringList{"unchanged"}) << c.text;
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

TEST_F(TriggerDefTest, ColumnBoxReadsQuotedAndBareNames)
{
    struct Case {
        const char *text;
        bool ok;
        QStringList names;
    };
    // Bare names are folded to lower case as the server does, so B becomes b, while quoted names
    // keep case and commas, and a doubled quote inside them stands for one. An empty item or text
    // after the closing quote is refused.
    const QList<Case> cases = {
        {"a, B", true, {"a", "b"}},
        {"\"Mixed\", \"a,b\", \"q\"\"t\"", true, {"Mixed", "a,b", "q\"t"}},
        {"\"the one\" , 列", true, {"the one", "列"}},
        {"\"open", false, {}},
        {"a,,b", false, {}},
        {"\"a\"x", false, {}},
    };
    for (const Case &c : cases) {
        QStringList names;
        QString error;
        EXPECT_EQ(ParseColumnList(QString::fromUtf8(c.text), names, error), c.ok) << c.text;
        // Unlike the argument box test, this one sets no expectation on the list after a refusal.
        if (c.ok) {
            EXPECT_EQ(names, c.names) << c.text;
        }
    }
}

// The base has no event, and its timing, level and state stay at the defaults of TTriggerDef, so
// each test sets just what it is about. The function has its own schema, apart from the table's.
TTriggerDef Def()
{
    TTriggerDef d;
    d.Schema = "s";
    d.Table = "orders";
    d.Name = "trg";
    d.FuncSchema = "s";
    d.FuncName = "f";
    return d;
}

TEST_F(TriggerDefTest, CreateTextOfABeforeRowTrigger)
{
    TTriggerDef d = Def();
    d.Insert = true;
    d.Row = true;
    // Timing was not set, so this also pins BEFORE as the default. The prefix "s." goes before the
    // table name, while the function is qualified from FuncSchema. The closing semicolon is a line
    // of its own, which later tests count on.
    EXPECT_EQ(TriggerCreateLines(d, "s."), QStringList({"CREATE TRIGGER trg", "BEFORE INSERT ", "ON s.orders", "FOR EACH ROW",
                                                        "EXECUTE PROCEDURE s.f()", ";"}));
}

TEST_F(TriggerDefTest, EventsInTheirOrderAndUpdateColumnsQuoted)
{
    TTriggerDef d = Def();
    d.Timing = TTriggerTiming::After;
    // The text follows a fixed order of events, INSERT, DELETE, UPDATE, TRUNCATE, and the column
    // list belongs directly behind UPDATE, before the next OR.
    d.Insert = d.Delete = d.Update = d.Truncate = true;
    d.UpdateColumns = {"a", "Odd Col", "select"};
    const QStringList l = TriggerCreateLines(d, QString());
    // Only names that need it are quoted: "Odd Col" for its capitals and blank, "select" as a
    // reserved word. value() gives an empty string past the end, so a list that is too short fails
    // the comparison and does not stop the program.
    EXPECT_EQ(l.value(1), "AFTER INSERT OR DELETE OR UPDATE OF a, \"Odd Col\", \"select\" OR TRUNCATE ");
    EXPECT_EQ(l.value(2), "ON orders");
}

TEST_F(TriggerDefTest, ArgumentsAreLiteralsNeverRawText)
{
    TTriggerDef d = Def();
    d.Insert = true;
    d.Args = {"it's", "x'); DROP TABLE t; --", "a\\b"};
    const QStringList l = TriggerCreateLines(d, QString());
    // The last line is the semicolon, so the call is the one before it. Each quote is doubled,
    // which keeps the whole second argument inside its literal; a backslash turns the literal into
    // the E'' form with the backslash doubled, so a\b reads the same whatever
    // standard_conforming_strings says.
    EXPECT_EQ(l.value(l.size() - 2),
              "EXECUTE PROCEDURE s.f('it''s', 'x''); DROP TABLE t; --', E'a\\\\b')");
}

TEST_F(TriggerDefTest, ConstraintTriggerWithFromDeferralAndDisabledState)
{
    TTriggerDef d = Def();
    d.Name = "del_log";
    d.Timing = TTriggerTiming::After;
    d.Delete = true;
    d.Row = true;
    d.Constraint = true;
    d.RefSchema = "other";
    d.RefTable = "Ref";
    d.Deferrable = true;
    d.InitDeferred = true;
    d.When = "(old.a > 0)";
    d.Enabled = 'D';
    // The clauses stand in the order the server's grammar demands. CREATE TRIGGER cannot express a
    // disabled state, so an ALTER TABLE with its own semicolon follows. The referenced table
    // carries its own schema and not the prefix.
    EXPECT_EQ(TriggerCreateLines(d, "s."),
              QStringList({"CREATE CONSTRAINT TRIGGER del_log", "AFTER DELETE ", "ON s.orders", "FROM other.\"Ref\"",
                           "DEFERRABLE ", "INITIALLY DEFERRED", "FOR EACH ROW", "WHEN (old.a > 0)",
                           "EXECUTE PROCEDURE s.f()", ";", "ALTER TABLE s.orders DISABLE TRIGGER del_log", ";"}));
}

// A partitioned table's trigger gives each clone whose state differs from its parent's its
// state back after its own, in the order read (nearer partitions first): an enabled clone of a
// disabled trigger is enabled again; a partition of another schema is named with it.
TEST_F(TriggerDefTest, ClonesStatesFollowThePartitionedTablesTrigger)
{
    TTriggerDef d = Def();
    d.Name = "Row Trg";
    d.Timing = TTriggerTiming::After;
    d.Insert = true;
    d.Row = true;
    d.Enabled = 'D';
    // Each entry is schema, partition and state: O gives ENABLE, A gives ENABLE ALWAYS and R gives
    // ENABLE REPLICA. A state set on a partitioned table also reaches the clones below it, so a
    // partition's statement has to come after those of the tables above it.
    d.CloneStates = {{"s", "part 1", QLatin1Char('O')}, {"other", "p2", QLatin1Char('A')}, {"s", "p2a", QLatin1Char('R')}};
    const QStringList l = TriggerCreateLines(d, QString());
    EXPECT_EQ(l.mid(l.indexOf("EXECUTE PROCEDURE s.f()")),
              QStringList({"EXECUTE PROCEDURE s.f()", ";", "ALTER TABLE orders DISABLE TRIGGER \"Row Trg\"", ";",
                           "ALTER TABLE \"part 1\" ENABLE TRIGGER \"Row Trg\"", ";",
                           "ALTER TABLE other.p2 ENABLE ALWAYS TRIGGER \"Row Trg\"", ";",
                           "ALTER TABLE p2a ENABLE REPLICA TRIGGER \"Row Trg\"", ";"}));
}

TEST_F(TriggerDefTest, OnlyClausesThatApplyContributeText)
{
    // INSTEAD OF takes neither WHEN nor UPDATE OF; a plain trigger takes no FROM or deferral.
    TTriggerDef d = Def();
    // The fields below are filled although they do not apply, as values left over from an earlier
    // choice in the editor would be; the text has to ignore them.
    d.Timing = TTriggerTiming::InsteadOf;
    d.Update = true;
    d.Row = true;
    d.UpdateColumns = {"a"};
    d.When = "(new.a > 0)";
    d.RefSchema = "s";
    d.RefTable = "r";
    d.Deferrable = true;
    const QString text = TriggerCreateLines(d, QString()).join('\n');
    EXPECT_FALSE(text.contains("WHEN"));
    // The search includes the column name because INSTEAD OF itself contains " OF ".
    EXPECT_FALSE(text.contains(" OF a"));
    EXPECT_FALSE(text.contains("FROM"));
    EXPECT_FALSE(text.contains("DEFERRABLE"));
    // Without this check an empty text would pass the four before it.
    EXPECT_TRUE(text.contains("INSTEAD OF UPDATE "));
}

TEST_F(TriggerDefTest, TransitionTablesAndEnabledStates)
{
    TTriggerDef d = Def();
    d.Timing = TTriggerTiming::After;
    d.Update = true;
    d.OldTable = "old rows";
    d.NewTable = "nt";
    d.Enabled = 'A';
    const QStringList l = TriggerCreateLines(d, QString());
    EXPECT_TRUE(l.contains("REFERENCING OLD TABLE AS \"old rows\" NEW TABLE AS nt"));
    EXPECT_EQ(l.value(l.size() - 2), "ALTER TABLE orders ENABLE ALWAYS TRIGGER trg");
    d.Enabled = 'R';
    // The index uses the size of the first list, which fits because the two states differ in one
    // word and not in the number of lines.
    EXPECT_EQ(TriggerCreateLines(d, QString()).value(l.size() - 2), "ALTER TABLE orders ENABLE REPLICA TRIGGER trg");
    EXPECT_EQ(TriggerDropStatement("s", "My Tab", "t", true), "DROP TRIGGER t ON s.\"My Tab\" CASCADE");
}

// ---- control rules --------------------------------------------------------------------------

struct RuleCase {
    // The cases fill this struct by position, so a field added or moved here has to move in every
    // row; swapped bools would still compile.
    const char *what;
    TTriggerControls in;
    // The kind of the chosen table: "TABLE", "VIEW", or empty when the name is not known.
    QString kind;
    bool isNew;
    bool fnEmpty;
    // expected
    bool before, after, instead, truncate, row;
    // These tell which controls the user may operate, apart from whether they are ticked; clear
    // tells that the chosen table no longer fits and its box is to be emptied.
    bool beforeOn, afterOn, insteadOn, truncateOn, rowOn, refOn, deferOn, checkOn, updColOn, whenOn, constraintOn,
        paramOn, clear;
};

TTriggerControls In(std::initializer_list<const char *> ticks)
{
    TTriggerControls c;
    // Before is unticked first so that the timing comes from the list alone. A word not known
    // below is ignored, so a misspelt tick silently leaves its control off.
    c.Before = false;
    for (const char *t : ticks) {
        const QString s = QString::fromLatin1(t);
        if (s == "before") c.Before = true;
        if (s == "after") c.After = true;
        if (s == "instead") c.Instead = true;
        if (s == "insert") c.Insert = true;
        if (s == "update") c.Update = true;
        if (s == "delete") c.Delete = true;
        if (s == "truncate") c.Truncate = true;
        if (s == "row") c.Row = true;
        if (s == "constraint") c.Constraint = true;
        if (s == "deferrable") c.Deferrable = true;
    }
    return c;
}

TEST_F(TriggerDefTest, ControlRuleMatrix)
{
    // For the second row, CONSTRAINT moves BEFORE to AFTER, ticks and locks the row level, drops
    // TRUNCATE and opens the FROM and deferral controls; the check time stays shut until
    // DEFERRABLE is ticked, as in the third row. INSTEAD OF also forces the row level, and shuts
    // WHEN and the column list. An existing trigger cannot switch between INSTEAD OF and the other
    // two timings.
    const QList<RuleCase> cases = {
        // what, in, kind, new, fnEmpty | before after instead truncate row | beforeOn afterOn insteadOn truncOn rowOn refOn deferOn checkOn updColOn whenOn constraintOn paramOn clear
        {"new before insert row on table", In({"before", "insert", "row"}), "TABLE", true, false,
         true, false, false, false, true, true, true, true, false, true, false, false, false, false, true, true, true, false},
        {"constraint forces after and row", In({"before", "insert", "truncate", "constraint"}), "TABLE", true, false,
         false, true, false, false, true, false, true, false, false, false, true, true, false, false, true, true, true, false},
        {"constraint deferrable enables check time", In({"after", "update", "constraint", "deferrable"}), "TABLE", true, false,
         false, true, false, false, true, false, true, false, false, false, true, true, true, true, true, true, true, false},
        {"truncate statement on table", In({"after", "truncate"}), "TABLE", true, false,
         false, true, false, true, false, true, true, true, true, false, false, false, false, false, true, true, true, false},
        // the rules run in order: TRUNCATE is unticked first, so no event asks for a table
        {"truncate on a view is refused", In({"after", "truncate"}), "VIEW", true, false,
         false, true, false, false, false, true, true, true, false, true, false, false, false, false, true, true, true, false},
        {"row with truncate drops truncate", In({"before", "truncate", "row", "insert"}), "TABLE", true, false,
         true, false, false, false, true, true, true, true, false, true, false, false, false, false, true, true, true, false},
        {"instead of on a view", In({"instead", "update"}), "VIEW", true, false,
         false, false, true, false, true, true, true, true, false, false, false, false, false, false, false, true, true, false},
        {"instead of on a table clears the table", In({"instead", "insert"}), "TABLE", true, false,
         false, false, true, false, true, true, true, true, false, false, false, false, false, false, false, true, true, true},
        {"existing instead of: before and after locked", In({"instead", "insert", "row"}), "VIEW", false, false,
         false, false, true, false, true, false, false, true, false, false, false, false, false, false, false, false, true, false},
        {"existing after trigger: instead locked", In({"after", "delete", "row"}), "TABLE", false, false,
         false, true, false, false, true, true, true, false, false, true, false, false, false, false, true, true, true, false},
        {"existing statement trigger on a view", In({"before", "insert"}), "VIEW", false, false,
         true, false, false, false, false, true, true, false, false, false, false, false, false, false, true, false, true, false},
        {"row trigger needs a table", In({"before", "update", "row"}), "VIEW", true, false,
         true, false, false, false, true, true, true, true, false, true, false, false, false, true, true, true, true, true},
        {"unknown name is cleared where a kind is needed", In({"before", "update", "row"}), "", true, false,
         true, false, false, false, true, true, true, true, false, true, false, false, false, true, true, true, true, true},
        {"statement insert on a view is allowed", In({"after", "insert"}), "VIEW", true, false,
         false, true, false, false, false, true, true, true, false, true, false, false, false, false, true, true, true, false},
        {"no function: no arguments", In({"before", "insert", "row"}), "TABLE", true, true,
         true, false, false, false, true, true, true, true, false, true, false, false, false, false, true, true, false, false},
    };
    for (const RuleCase &c : cases) {
        // The rules change the ticks in place, so they work on a copy of the case.
        TTriggerControls r = c.in;
        ApplyTriggerRules(r, c.kind, c.isNew, c.fnEmpty);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(r.Before, c.before);
        EXPECT_EQ(r.After, c.after);
        EXPECT_EQ(r.Instead, c.instead);
        EXPECT_EQ(r.Truncate, c.truncate);
        EXPECT_EQ(r.Row, c.row);
        EXPECT_EQ(r.BeforeOn, c.beforeOn);
        EXPECT_EQ(r.AfterOn, c.afterOn);
        EXPECT_EQ(r.InsteadOn, c.insteadOn);
        EXPECT_EQ(r.TruncateOn, c.truncateOn);
        EXPECT_EQ(r.RowOn, c.rowOn);
        EXPECT_EQ(r.RefOn, c.refOn);
        EXPECT_EQ(r.DeferrableOn, c.deferOn);
        EXPECT_EQ(r.CheckTimeOn, c.checkOn);
        EXPECT_EQ(r.UpdColOn, c.updColOn);
        EXPECT_EQ(r.WhenOn, c.whenOn);
        EXPECT_EQ(r.ConstraintOn, c.constraintOn);
        EXPECT_EQ(r.ParamOn, c.paramOn);
        EXPECT_EQ(r.ClearTable, c.clear);
    }
}

TEST_F(TriggerDefTest, TableListKindFollowsTheChoices)
{
    // CONSTRAINT asks for tables even without the row tick, since it implies the row level.
    EXPECT_EQ(TriggerTableListKind(In({"after", "insert", "constraint"}), 150000), "TABLE");
    EXPECT_EQ(TriggerTableListKind(In({"instead", "insert"}), 150000), "VIEW");
    EXPECT_EQ(TriggerTableListKind(In({"before", "insert", "row"}), 150000), "TABLE");
    // A statement trigger fits tables and views alike, so the list is not narrowed; with the lower
    // number in the next line the same ticks allow tables only.
    EXPECT_EQ(TriggerTableListKind(In({"before", "insert"}), 150000), "");
    EXPECT_EQ(TriggerTableListKind(In({"before", "insert"}), 90000), "TABLE");
    EXPECT_EQ(TriggerTableListKind(In({"after", "truncate"}), 150000), "TABLE");
    EXPECT_EQ(TriggerTableListKind(In({"after"}), 150000), "");
}

} // namespace

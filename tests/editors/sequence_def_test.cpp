// The sequence editor's DDL text without a window or server: the exact CREATE lines of the
// defaults, the ALTER lines of single changes, the in-place setval of a new last value,
// OWNED BY, the cache rules, the type's limits and the quoting of awkward names with the
// option UseLowerName on and off.
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"
#include "editors/sequence_def.h"
#include "support/qstring_printer.h"
#include "editors/qstring_stream.h"

#include <gtest/gtest.h>

namespace {

// UseLowerName is one process-wide option that the quoting routines read, so it is put back before
// and after each test. The quoting test ends with it on, and without TearDown the tests that
// follow it would compare against differently quoted names.
class SequenceDefTest : public ::testing::Test
{
protected:
    void SetUp() override { TkdOption::Global().UseLowerName = false; }
    void TearDown() override { TkdOption::Global().UseLowerName = false; }
};

TEST_F(SequenceDefTest, CreateTextOfTheDefaults)
{
    // A list is compared element by element, so every clause is its own entry, the closing ";"
    // too, and the blank at the end of "NO CYCLE " counts. The default type gets no AS line.
    const QStringList expected = {"CREATE SEQUENCE s1.seq", "INCREMENT 1",   "START 1",        "NO MAXVALUE", "NO MINVALUE",
                                  "NO CYCLE ",              "CACHE 1",       "OWNED BY NONE", ";"};
    EXPECT_EQ(SequenceCreateLines(TSequenceDef(), "s1.", "s1", "seq"), expected);
}

// The script of a sequence as read: START as it was created, then setval of its state where
// the sequence would not hand out its START next, named as the CREATE line names it.
TEST_F(SequenceDefTest, ScriptTextStartsAsCreatedAndSetsTheState)
{
    struct Case {
        const char *what;
        const char *start, *last;
        bool called;
        QStringList state; // the lines after CREATE SEQUENCE
    };
    // The question in each row is what nextval would return. Last 1 not called gives 1, which is
    // START, so no setval. Last 7 called gives 8, not the START 7, so setval is needed although
    // both numbers are equal. An empty state gives no setval, even with called true.
    const Case cases[] = {
        {"as created", "1", "1", false, {}},
        {"used", "1", "4", true, {"SELECT pg_catalog.setval('s1.\"Seq''s\"', 4, true)", ";"}},
        {"descending, used", "100", "97", true, {"SELECT pg_catalog.setval('s1.\"Seq''s\"', 97, true)", ";"}},
        {"restarted", "5", "42", false, {"SELECT pg_catalog.setval('s1.\"Seq''s\"', 42, false)", ";"}},
        {"used once at its START", "7", "7", true, {"SELECT pg_catalog.setval('s1.\"Seq''s\"', 7, true)", ";"}},
        {"state not readable", "1", "", true, {}},
    };
    for (const Case &c : cases) {
        TSequenceDef d;
        // In the used row LastValue is 4 while START 1 is still expected, so the script has to
        // take START from StartValue and not from the last value.
        d.LastValue = QString::fromLatin1(c.called ? c.last : c.start);
        d.StartValue = QString::fromLatin1(c.start);
        d.StateValue = QString::fromLatin1(c.last);
        d.Called = c.called;
        const QStringList l = SequenceScript(d, "s1.", "s1", "Seq's", {}).Lines;
        // The first ";" closes the CREATE statement, so the lines before this cut are searched for
        // START and those after it must be the state alone. With no ";" found the cut is 0 and the
        // START expectation fails.
        const qsizetype end = l.indexOf(";") + 1;
        EXPECT_TRUE(l.mid(0, end).contains(QStringLiteral("START ") + QString::fromLatin1(c.start))) << c.what;
        EXPECT_EQ(l.mid(end), c.state) << c.what;
    }
}

// The script of a sequence a column owns: made on its own (OWNED BY NONE; never IF NOT EXISTS,
// which would take over a sequence of that name that stands), its state and the trailer in
// place, its column named once the table stands (held back); that of an identity
// column's sequence, which the column makes: its state and trailer only, held back.
TEST_F(SequenceDefTest, ScriptOfASerialsAndOfAnIdentityColumnsSequence)
{
    TSequenceDef d;
    d.TypeName = "integer";
    d.StartValue = "1";
    // A state of 4 with Called set means the next value is 5, which is not START 1, so the setval
    // lines are due.
    d.LastValue = d.StateValue = "4";
    d.Called = true;
    d.OwnedNone = false;
    d.Table = "Orders";
    d.Column = "Id";
    const QStringList trailer{"ALTER SEQUENCE s1.\"Seq's\" OWNER TO o", ";"};
    const QStringList state{"SELECT pg_catalog.setval('s1.\"Seq''s\"', 4, true)", ";"};
    const TSequenceScript serial = SequenceScript(d, "s1.", "s1", "Seq's", trailer);
    // The order matters: the sequence has to stand before setval can name it, and the trailer
    // follows. Lines says OWNED BY NONE although Table and Column are set, because the table may
    // not exist yet.
    EXPECT_EQ(serial.Lines, (QStringList{"CREATE SEQUENCE s1.\"Seq's\"", "AS integer", "INCREMENT 1", "START 1",
                                         "NO MAXVALUE", "NO MINVALUE", "NO CYCLE ", "CACHE 1", "OWNED BY NONE", ";"}
                             + state + trailer));
    EXPECT_EQ(serial.Held, (QStringList{"ALTER SEQUENCE s1.\"Seq's\" OWNED BY s1.\"Orders\".\"Id\"", ";"}));
    // Only the Identity flag changes from here, so the move of state and trailer from Lines to
    // Held comes from it alone.
    d.Identity = true;
    const TSequenceScript identity = SequenceScript(d, "s1.", "s1", "Seq's", trailer);
    EXPECT_TRUE(identity.Lines.isEmpty());
    EXPECT_EQ(identity.Held, state + trailer);
    d.Identity = false;
    // Table and Column still hold "Orders" and "Id". The flag decides, not the texts, so no OWNED
    // BY statement is held back.
    d.OwnedNone = true;
    const TSequenceScript own = SequenceScript(d, "s1.", "s1", "Seq's", trailer);
    EXPECT_TRUE(own.Held.isEmpty()) << "a sequence of its own";
    EXPECT_EQ(own.Lines.value(0), "CREATE SEQUENCE s1.\"Seq's\"") << "made by its own script alone";
}

TEST_F(SequenceDefTest, CreateTextOfEachSetting)
{
    struct Case {
        const char *what;
        // Applied to a default definition, so each row lists only what differs from the defaults
        // and any other line must stay as it was.
        std::function<void(TSequenceDef &)> change;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"integer type, limits",
         [](TSequenceDef &d) {
             d.TypeName = "integer";
             d.NoMax = false;
             d.MaxValue = "1000";
             d.NoMin = false;
             d.MinValue = "5";
             // Here START comes from LastValue: the text 7 in that field becomes "START 7". The
             // script of an existing sequence takes it from StartValue instead.
             d.LastValue = "7";
             d.Cycle = true;
         },
         {"CREATE SEQUENCE seq", "AS integer", "INCREMENT 1", "START 7", "MAXVALUE 1000", "MINVALUE 5", "CYCLE ", "CACHE 1",
          "OWNED BY NONE", ";"}},
        {"smallint descending",
         [](TSequenceDef &d) {
             d.TypeName = "smallint";
             d.Increment = "-1";
             d.LastValue = "-1";
         },
         {"CREATE SEQUENCE seq", "AS smallint", "INCREMENT -1", "START -1", "NO MAXVALUE", "NO MINVALUE", "NO CYCLE ",
          "CACHE 1", "OWNED BY NONE", ";"}},
        {"cache empty, owned by",
         [](TSequenceDef &d) {
             // An empty cache leaves out the CACHE line when creating. When altering, emptying it
             // writes "CACHE 1" instead, since leaving the line out there would keep the old
             // cache.
             d.Cache.clear();
             d.OwnedNone = false;
             d.Table = "Orders";
             d.Column = "id";
         },
         {"CREATE SEQUENCE seq", "INCREMENT 1", "START 1", "NO MAXVALUE", "NO MINVALUE", "NO CYCLE ",
          "OWNED BY s1.\"Orders\".id", ";"}},
        {"empty texts give no line",
         [](TSequenceDef &d) {
             d.Increment.clear();
             d.LastValue.clear();
             d.NoMax = false;
             d.MaxValue.clear();
             d.NoMin = false;
             // A text of blanks counts as empty, so neither MINVALUE nor NO MINVALUE is written.
             // The same holds for the maximum above, whose box is unticked with no number given.
             d.MinValue = " ";
         },
         {"CREATE SEQUENCE seq", "NO CYCLE ", "CACHE 1", "OWNED BY NONE", ";"}},
    };
    for (const Case &c : cases) {
        TSequenceDef d;
        c.change(d);
        // The empty prefix leaves the new sequence's name unqualified, while the schema argument
        // still qualifies the owning table, as in "OWNED BY s1.\"Orders\".id".
        EXPECT_EQ(SequenceCreateLines(d, QString(), "s1", "seq"), c.expected) << c.what;
    }
}

TEST_F(SequenceDefTest, AlterTextOfSingleChanges)
{
    // The base differs from a default definition in its last value of 10, so a row that leaves it
    // at 10 also shows that an unchanged last value gives no setval.
    TSequenceDef saved;
    saved.LastValue = "10";
    struct Case {
        const char *what;
        std::function<void(TSequenceDef &)> change;
        QStringList expected;
    };
    const QString head = "ALTER SEQUENCE s1.seq";
    // An empty expected list means no statement at all: the head line must not appear without a
    // clause below it. A new last value gives only the setval statement, without an ALTER SEQUENCE
    // before it.
    const QList<Case> cases = {
        {"nothing", [](TSequenceDef &) {}, {}},
        {"increment only", [](TSequenceDef &d) { d.Increment = "5"; }, {head, "INCREMENT 5", ";"}},
        {"last value: setval in place, quoted as a literal",
         [](TSequenceDef &d) { d.LastValue = "42"; },
         {"SELECT setval('s1.seq', 42)", ";"}},
        {"max set", [](TSequenceDef &d) { d.NoMax = false; d.MaxValue = "99"; }, {head, "MAXVALUE 99", ";"}},
        {"NoMax unticked, max text unchanged: no line", [](TSequenceDef &d) { d.NoMax = false; }, {}},
        {"min set", [](TSequenceDef &d) { d.NoMin = false; d.MinValue = "0"; }, {head, "MINVALUE 0", ";"}},
        {"cycle", [](TSequenceDef &d) { d.Cycle = true; }, {head, "CYCLE ", ";"}},
        {"cache emptied", [](TSequenceDef &d) { d.Cache.clear(); }, {head, "CACHE 1", ";"}},
        {"cache changed", [](TSequenceDef &d) { d.Cache = "20"; }, {head, "CACHE 20", ";"}},
        {"owned by a column",
         [](TSequenceDef &d) {
             d.OwnedNone = false;
             d.Table = "t";
             d.Column = "Id";
         },
         {head, "OWNED BY s1.t.\"Id\"", ";"}},
    };
    for (const Case &c : cases) {
        TSequenceDef now = saved;
        c.change(now);
        EXPECT_EQ(SequenceAlterLines(saved, now, "s1", "seq"), c.expected) << c.what;
    }

    // Both definitions name the same table and column, so the OwnedNone flag is the only
    // difference the comparison can find, in either direction.
    TSequenceDef owned = saved;
    owned.OwnedNone = false;
    owned.Table = "t";
    owned.Column = "c";
    TSequenceDef none = owned;
    none.OwnedNone = true;
    EXPECT_EQ(SequenceAlterLines(owned, none, "s1", "seq"), QStringList({head, "OWNED BY NONE", ";"}));
    // Ticking NONE clears nothing; unticking it again with the same texts sets the owner back.
    EXPECT_EQ(SequenceAlterLines(none, owned, "s1", "seq"), QStringList({head, "OWNED BY s1.t.c", ";"}));
}

TEST_F(SequenceDefTest, NamesGoThroughTheQuotingRoutines)
{
    // Names that plain lower-case rules do not cover: capitals, a blank, both kinds of quote,
    // non-ASCII letters and brackets, a reserved word, and 63 characters, PostgreSQL's usual limit
    // in bytes.
    const QStringList names = {"Upper", "with blank", "a\"b", "a'b", "表1", "x（y）", QString(63, QLatin1Char('n')), "select"};
    for (bool lower : {false, true}) {
        TkdOption::Global().UseLowerName = lower;
        for (const QString &name : names) {
            // The expected text comes from the quoting routine itself, so the loop proves that
            // CREATE, DROP and the literal agree with it under both settings. The two fixed texts
            // below pin what the routine returns with the option off.
            const QString q = QuoteIdentifier(name);
            const QStringList create = SequenceCreateLines(TSequenceDef(), QString(), "Sch", name);
            EXPECT_EQ(create.first(), "CREATE SEQUENCE " + q) << name << lower;
            EXPECT_EQ(SequenceDropLines("Sch", name), QStringList({"DROP SEQUENCE " + QuoteIdentifier("Sch") + "." + q, ";"}));
            // Two layers of quoting: each part is quoted as an identifier first, then the joined
            // name as a string literal. For a'b that gives "Sch"."a'b" and then the single quote
            // doubled, since setval takes the name as a string.
            EXPECT_EQ(SequenceNameLiteral("Sch", name), QuoteLiteral(QuoteIdentifier("Sch") + "." + q)) << name;
            if (!lower && name == "select") {
                EXPECT_EQ(q, "\"select\"");
            }
            if (!lower && name == "a'b") {
                EXPECT_EQ(SequenceNameLiteral("Sch", name), "'\"Sch\".\"a''b\"'");
            }
        }
    }
}

TEST_F(SequenceDefTest, NoMinAndNoMaxFollowTheTypeLimits)
{
    struct Case {
        const char *type, *inc, *min, *max;
        bool noMin, noMax;
    };
    // A limit counts as "none" only if it equals the default for that type and direction. For an
    // integer, 2147483647 does but the bigint maximum does not; for descending smallint, -32768
    // does but -5 does not, as the default maximum is -1. Both -9223372036854775808 and
    // -9223372036854775807 pass as the bigint floor. An increment that is no number leaves both
    // flags false.
    const QList<Case> cases = {
        {"bigint", "1", "1", "9223372036854775807", true, true},
        {"bigint", "1", "2", "100", false, false},
        {"integer", "1", "1", "2147483647", true, true},
        {"integer", "1", "1", "9223372036854775807", true, false},
        {"smallint", "1", "1", "32767", true, true},
        {"bigint", "-1", "-9223372036854775808", "-1", true, true},
        {"bigint", "-1", "-9223372036854775807", "-1", true, true},
        {"integer", "-1", "-2147483648", "-1", true, true},
        {"smallint", "-2", "-32768", "-5", true, false},
        {"bigint", "x", "1", "9223372036854775807", false, false},
    };
    for (const Case &c : cases) {
        TSequenceDef d;
        d.TypeName = c.type;
        d.Increment = c.inc;
        d.MinValue = c.min;
        d.MaxValue = c.max;
        // It works in place, reading type, increment and limits and setting NoMin and NoMax in the
        // same definition, so those fields must be filled first.
        InferSequenceDefaults(d);
        EXPECT_EQ(d.NoMin, c.noMin) << c.type << " " << c.inc << " " << c.min;
        EXPECT_EQ(d.NoMax, c.noMax) << c.type << " " << c.inc << " " << c.max;
    }
}

} // namespace

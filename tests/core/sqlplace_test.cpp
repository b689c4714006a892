// A value written into SQL text by the token it stands in: it never ends that token, never
// becomes a token of its own, and a comment holding it stays one comment.
#include "core/kdsqlplace.h"
#include "core/kdsub_text.h"
#include "platform/db/dbsqllex.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

// Names that end their token where they are written raw: line breaks, comment ends and
// starts, quotes, dollar tags, backslashes.
const char *const kHostile[] = {
    "x\nDELETE FROM v;--", "x\r\nDELETE FROM v;--", "x\rDELETE FROM v;--", "y*/DELETE FROM v;/*", "z--", "q'x",
    "d\"q", "v$$w", "b\\", "\\'); DELETE FROM v; --", "*/", "/*", "/", "*", "a\\\"b", "U&\"x", "'", "\"", "$$", "\\",
    "--", " ", "\t", "$q$", "a/**/b", "*/*/", "//**",
};

std::vector<db::SqlTokenKind> Kinds(const QString &Text)
{
    std::vector<db::SqlTokenKind> out;
    for (const db::SqlToken &t : db::lexSql(Text)) {
        if (t.FOpen)
            out.push_back(db::SqlTokenKind::DollarTag); // an open token matches no closed one
        else
            out.push_back(t.FKind == db::SqlTokenKind::QuotedName ? db::SqlTokenKind::Word : t.FKind); // a name
    }
    return out;
}

} // namespace

TEST(SqlPlace, EachTokenKeepsTheValueInside)
{
    struct Case {
        TSqlPlace place;
        const char *value, *expected;
    };
    auto with = [](TSqlSlot slot, bool backslash = false, QChar escape = QChar(), const char *before = "",
                   const char *after = "") {
        TSqlPlace p;
        p.Slot = slot;
        p.Backslash = backslash;
        p.UnicodeEscape = escape;
        p.Before = u(before);
        p.After = u(after);
        return p;
    };
    const Case cases[] = {
        {with(TSqlSlot::QuotedName), "p\"t", "p\"\"t"},
        {with(TSqlSlot::QuotedName, false, u'\\'), "a\\b\"", "a\\\\b\"\""},
        {with(TSqlSlot::QuotedName, false, u'!'), "a!b\\", "a!!b\\"},
        {with(TSqlSlot::String), "o'x\\", "o''x\\"},
        {with(TSqlSlot::String, true), "a\\'b", "a\\\\''b"},
        {with(TSqlSlot::String, false, u'\\'), "a\\b'", "a\\\\b''"},
        // a comment holds control characters and a comment's own marks as \xNN
        {with(TSqlSlot::LineComment), "x\nDELETE FROM v;--", "x\\x0aDELETE FROM v;--"},
        {with(TSqlSlot::LineComment), "x\r\ny\tz", "x\\x0d\\x0ay\\x09z"},
        {with(TSqlSlot::LineComment), "a*/b/*c", "a*\\x2fb/\\x2ac"},
        {with(TSqlSlot::BlockComment), "y*/DELETE FROM v;/*", "y*\\x2fDELETE FROM v;/\\x2a"},
        {with(TSqlSlot::BlockComment), "*/*/", "*\\x2f*\\x2f"},
        {with(TSqlSlot::BlockComment, false, QChar(), "/"), "*x", "\\x2ax"},
        {with(TSqlSlot::BlockComment, false, QChar(), "", "*"), "x/", "x\\x2f"},
        {with(TSqlSlot::BlockComment, false, QChar(), "", "/"), "x*", "x\\x2a"},
        {with(TSqlSlot::BlockComment, false, QChar(), "/* ", " */"), "ok -- fine", "ok -- fine"},
        // between tokens a name is an identifier by the server's rule
        {with(TSqlSlot::Code), "orders", "orders"},
        {with(TSqlSlot::Code), "Orders", "\"Orders\""},
        {with(TSqlSlot::Code), "x\nDELETE FROM v;--", "\"x\nDELETE FROM v;--\""},
        {with(TSqlSlot::Code, false, QChar(), "\""), "Orders", " \"Orders\""},
        {with(TSqlSlot::Code, false, QChar(), "U&"), "Orders", " \"Orders\""},
        // glued to a word's letters: letters, digits and "_" only
        {with(TSqlSlot::Code, false, QChar(), "x_"), "Orders", "Orders"},
        {with(TSqlSlot::Code, false, QChar(), "", "_log"), "orders2", "orders2"},
    };
    for (const Case &c : cases) {
        const std::optional<QString> placed = PlaceSqlValue(u(c.value), TSqlValueKind::Name, c.place);
        ASSERT_TRUE(placed.has_value()) << c.value;
        EXPECT_EQ(*placed, u(c.expected)) << c.value;
    }

    // A text between tokens goes in as it stands only where it reads as whole tokens; a blank
    // keeps it from running together with the text beside it.
    struct TextCase {
        const char *before, *value, *after;
        std::optional<const char *> expected;
    };
    const TextCase texts[] = {
        {" ", "TABLE", " ", "TABLE"},
        {"(", "integer, \"My Type\"", ")", "integer, \"My Type\""},
        {" ", "16384", "", "16384"},
        {"-", "-1", "", " -1"},
        {"", "1-", "-1", "1- "},
        {" ", "x;DELETE FROM v", "", std::nullopt},
        {" ", "a -- b", "", std::nullopt},
        {" ", "a /* b */", "", std::nullopt},
        {" ", "it's", "", std::nullopt},
        {" ", "\"open", "", std::nullopt},
        {" ", "$$body", "", std::nullopt},
        {" ", "1) OR (1=1", "", std::nullopt},
        {" ", "f(1", "", std::nullopt},
        {" ", "a\nb", "", std::nullopt},
        {"x_", "a b", "", std::nullopt},
        {"", "$x", "_log", std::nullopt},
        {"", "1x", "_log", std::nullopt},
    };
    for (const TextCase &c : texts) {
        TSqlPlace p;
        p.Before = u(c.before);
        p.After = u(c.after);
        const std::optional<QString> placed = PlaceSqlValue(u(c.value), TSqlValueKind::Text, p);
        if (c.expected) {
            ASSERT_TRUE(placed.has_value()) << c.value;
            EXPECT_EQ(*placed, u(*c.expected)) << c.value;
        } else {
            EXPECT_FALSE(placed.has_value()) << c.value << " -> " << placed->toStdString();
        }
    }
}

// Every hostile name in every token: the text lexes into the same tokens as with a plain name,
// and a name written as an identifier or inside quotes reads back as itself.
TEST(SqlPlace, AHostileNameNeverChangesTheTokensAroundIt)
{
    struct Shape {
        const char *text; // § stands for the value
        TSqlValueKind kind;
    };
    const Shape shapes[] = {
        {"SELECT \"§\" FROM t", TSqlValueKind::Name},
        {"SELECT U&\"§\" UESCAPE '!' FROM t", TSqlValueKind::Name},
        {"SELECT '§' FROM t", TSqlValueKind::Name},
        {"SELECT E'§' FROM t", TSqlValueKind::Name},
        {"SELECT U&'§' FROM t", TSqlValueKind::Name},
        {"-- §\nSELECT 1 FROM t", TSqlValueKind::Name},
        {"/* § */ SELECT 1 FROM t", TSqlValueKind::Name},
        {"/*§*/ SELECT 1 FROM t", TSqlValueKind::Name},
        {"/* /* § */ */ SELECT 1 FROM t", TSqlValueKind::Name},
        {"SELECT * FROM §", TSqlValueKind::Name},
        {"SELECT * FROM s.§ WHERE 1 = 1", TSqlValueKind::Name},
        // a literal continued on the next line: every part is read as the first
        {"SELECT E'a\\t'\n'§' FROM t", TSqlValueKind::Name},
        {"SELECT E'a' -- §\r\n  '§' FROM t", TSqlValueKind::Name},
        {"SELECT U&'!0041'\r'§' UESCAPE '!' FROM t", TSqlValueKind::Name},
    };
    for (const Shape &shape : shapes) {
        const QString text = u(shape.text);
        const qsizetype at = text.indexOf(u'§');
        for (const char *name : kHostile) {
            SCOPED_TRACE(std::string(shape.text) + " / " + name);
            auto place = [&](const QString &value) {
                TSqlPlace p = SqlPlaceAt(text, at);
                p.Before = text.mid(std::max<qsizetype>(0, at - 2), std::min<qsizetype>(2, at));
                p.After = text.mid(at + 1, 2);
                const std::optional<QString> v = PlaceSqlValue(value, shape.kind, p);
                return v ? text.left(at) + *v + text.mid(at + 1) : QString();
            };
            const QString plain = place(u("v"));
            const QString placed = place(u(name));
            ASSERT_FALSE(placed.isEmpty());
            ASSERT_EQ(Kinds(placed), Kinds(plain)) << placed.toStdString();
            // A name read back from its identifier or quoted name is the name itself.
            const bool quoted = text.at(at - 1) == u'"';
            const bool unicode = quoted && text.mid(at - 3, 2) == u"U&";
            for (const db::SqlToken &t : db::lexSql(placed)) {
                if (t.FStart > at || t.End() <= at || t.FKind != db::SqlTokenKind::QuotedName)
                    continue;
                EXPECT_EQ(db::sqlNameOfToken(placed, t, unicode ? u'!' : u'\\'), u(name));
            }
        }
    }
}

TEST(SqlPlace, ThePlaceOfACharacterIsTheTokenAroundIt)
{
    struct Case {
        const char *text; // § marks the place (it stands in the text)
        bool standard;
        TSqlSlot slot;
        bool backslash;
        QChar escape;
    };
    const Case cases[] = {
        {"SELECT \"a§b\"", true, TSqlSlot::QuotedName, false, QChar()},
        {"SELECT U&\"a§\" UESCAPE '!'", true, TSqlSlot::QuotedName, false, u'!'},
        {"SELECT U&\"a§\" /* c */ UESCAPE '!'", true, TSqlSlot::QuotedName, false, u'!'},
        {"SELECT U&\"a§\"", true, TSqlSlot::QuotedName, false, u'\\'},
        {"SELECT u&'§'", true, TSqlSlot::String, false, u'\\'},
        {"SELECT E'§'", true, TSqlSlot::String, true, QChar()},
        {"SELECT '§'", true, TSqlSlot::String, false, QChar()},
        {"SELECT '§'", false, TSqlSlot::String, true, QChar()},
        {"SELECT N'§'", false, TSqlSlot::String, true, QChar()},
        {"SELECT B'§'", false, TSqlSlot::String, false, QChar()},
        {"SELECT 1 -- §", true, TSqlSlot::LineComment, false, QChar()},
        {"SELECT 1 /* § */", true, TSqlSlot::BlockComment, false, QChar()},
        {"SELECT 1 /* § ", true, TSqlSlot::BlockComment, false, QChar()},
        {"SELECT §", true, TSqlSlot::Code, false, QChar()},
        {"DO $$ BEGIN -- §\n END $$", true, TSqlSlot::LineComment, false, QChar()},
        {"DO $f$ SELECT '§", true, TSqlSlot::String, false, QChar()},
        {"SELECT $$ § $$", true, TSqlSlot::Code, false, QChar()},
        // the parts of a literal continued over a line break, and a comment between them
        {"SELECT E'a'\n'§'", true, TSqlSlot::String, true, QChar()},
        {"SELECT E'a' -- c\r\n -- d\r'§'", true, TSqlSlot::String, true, QChar()},
        {"SELECT E'a' -- §\n'b'", true, TSqlSlot::LineComment, false, QChar()},
        {"SELECT 'a'\n'§'", false, TSqlSlot::String, true, QChar()},
        {"SELECT U&'a'\n'§' UESCAPE ''\n'!'", true, TSqlSlot::String, false, u'!'},
        {"SELECT 'a' '§'", true, TSqlSlot::String, false, QChar()},
    };
    for (const Case &c : cases) {
        const QString text = u(c.text);
        db::SqlLexOptions o;
        o.standardStrings = c.standard;
        const TSqlPlace p = SqlPlaceAt(text, text.indexOf(u'§'), o);
        EXPECT_EQ(int(p.Slot), int(c.slot)) << c.text;
        EXPECT_EQ(p.Backslash, c.backslash) << c.text;
        EXPECT_EQ(p.UnicodeEscape, c.escape) << c.text;
    }
}

// A text placed between tokens that the server would join with a literal beside it over a
// line break is refused: no blank parts them.
TEST(SqlPlace, AValueThatWouldContinueALiteralIsRefused)
{
    TSqlPlace p;
    p.Before = u("E'a'\n");
    EXPECT_EQ(PlaceSqlValue(u("'\\' || ''"), TSqlValueKind::Text, p), std::nullopt);
    p.Before = u("E'a' ");
    EXPECT_EQ(PlaceSqlValue(u("'b'"), TSqlValueKind::Text, p), u("'b'"));
    p.Before = u("1\n");
    p.After = u("\n'x'");
    EXPECT_EQ(PlaceSqlValue(u("'b'"), TSqlValueKind::Text, p), std::nullopt);
    EXPECT_EQ(PlaceSqlValue(u("t"), TSqlValueKind::Name, p), u("t"));
}

TEST(SqlPlace, ADollarBodyIsClosedByATagItsTextDoesNotHold)
{
    EXPECT_EQ(DollarQuoted(u("SELECT 1"), u("$$")), u("$$SELECT 1$$"));
    EXPECT_EQ(DollarQuoted(u("x $$ y"), u("$$")), u("$q$x $$ y$q$"));
    EXPECT_EQ(DollarQuoted(u("$q$$$"), u("$$")), u("$q1$$q$$$$q1$"));
    EXPECT_EQ(DollarQuoted(u("a$f$b"), u("$f$")), u("$f1$a$f$b$f1$"));
    EXPECT_EQ(DollarQuoted(u("x $$ y $q"), u("$$")), u("$q1$x $$ y $q$q1$"));
}

TEST(SqlPlace, TheQuotingRoutinesAreThePlacementOfAWholeToken)
{
    EXPECT_EQ(QuoteIdentifier(u("p\"t"), false), u("\"p\"\"t\""));
    EXPECT_EQ(QuoteLiteral(u("o'x")), u("'o''x'"));
    EXPECT_EQ(QuoteLiteral(u("a\\'b")), u("E'a\\\\''b'"));
    EXPECT_EQ(SqlCommentText(u("x\ny*/")), u("x\\x0ay*\\x2f"));
}

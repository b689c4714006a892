// The comment-line scanner of the comment check: which lines count, where the state stands
// after a line, the comment lines of whole definitions (line numbers, start states, line
// breaks, a fresh start per definition), the colours a line is drawn in and the width of a
// TAB after double-byte text.
#include "editors/comment_scan.h"

#include <gtest/gtest.h>

namespace {

struct ScanCase {
    const char *line;
    int before;
    bool counts;
    int after;
};

TEST(CommentScan, LinesAndStates)
{
    const ScanCase cases[] = {
        {"x := 1; -- set x", csProgram, true, csLine},
        {"msg := 'a -- b';", csProgram, false, csProgram},  // only inside a literal
        {"msg := 'it''s'; -- ok", csProgram, true, csLine}, // doubled quote leaves and re-enters
        {"\"col--name\" := 1;", csProgram, false, csProgram},
        {"/* start", csProgram, true, csBlock},
        {"inside the block", csBlock, true, csBlock},
        {"*/", csBlock, true, csProgram},
        {"end */ x := 'a", csBlock, true, csLiteral},
        {"still literal -- no", csLiteral, false, csLiteral},
        {"close' -- yes", csLiteral, true, csLine},
        {"/* one */ x := 2;", csProgram, true, csProgram},
        {"/* /* no nesting */ x", csProgram, true, csProgram},
        {"a - b / c * d", csProgram, false, csProgram},
        {"値 := '日本語'; -- 日本語のコメント", csProgram, true, csLine},
        {"", csProgram, false, csProgram},
        {"", csBlock, true, csBlock},
        {"-", csProgram, false, csProgram},
    };
    for (const ScanCase &c : cases) {
        SCOPED_TRACE(c.line);
        int state = c.before;
        EXPECT_EQ(ScanCommentLine(QString::fromUtf8(c.line), state), c.counts);
        EXPECT_EQ(state, c.after);
    }
}

TEST(CommentScan, DefinitionLinesNumbersAndStartStates)
{
    const QString def = QStringLiteral("CREATE FUNCTION f() RETURNS int\r\n"
                                       "AS $$\r"
                                       "BEGIN -- first\n"
                                       "  x := 1;\n"
                                       "  /* block\n"
                                       "     more\n"
                                       "  */ RETURN 1;\r\n"
                                       "END $$;\n");
    const QList<TCommentLine> lines = CommentLines(def);
    const QList<TCommentLine> expected = {
        {3, QStringLiteral("BEGIN -- first"), csProgram},
        {5, QStringLiteral("  /* block"), csProgram},
        {6, QStringLiteral("     more"), csBlock},
        {7, QStringLiteral("  */ RETURN 1;"), csBlock},
    };
    EXPECT_EQ(lines, expected);

    // a line comment ends with its line: the next line is program text, but records state 2
    const QList<TCommentLine> after = CommentLines(QStringLiteral("a -- x\nb /* y */"));
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after.at(1).StartState, int(csLine));

    EXPECT_TRUE(CommentLines(QStringLiteral("SELECT 1;\n")).isEmpty());
    EXPECT_TRUE(CommentLines(QString()).isEmpty());
}

TEST(CommentScan, EveryDefinitionStartsInProgramText)
{
    // The first definition leaves a literal and a block comment open; the second one's
    // comments are found all the same.
    EXPECT_EQ(CommentLines(QStringLiteral("x := 'open\n-- hidden in the literal")).size(), 0);
    EXPECT_EQ(CommentLines(QStringLiteral("/* never closed\nstill")).size(), 2);
    const QList<TCommentLine> next = CommentLines(QStringLiteral("-- seen\nx"));
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next.first().Line, 1);
    EXPECT_EQ(next.first().StartState, int(csProgram));
}

TEST(CommentScan, LongDefinitionIsPolledAndStops)
{
    QString def;
    for (int i = 0; i < 20000; ++i)
        def += QStringLiteral("-- line\n");
    int polls = 0;
    const QList<TCommentLine> all = CommentLines(def, [&](int) { return ++polls, false; });
    EXPECT_EQ(all.size(), 20000);
    EXPECT_GE(polls, 4);
    const QList<TCommentLine> stopped = CommentLines(def, [](int line) { return line >= 8192; });
    EXPECT_LT(stopped.size(), 8192);
    EXPECT_GT(stopped.size(), 0);
}

// The colours of a line as letters: k black, g green.
QString Colours(const QString &text, int start)
{
    QString out;
    for (const QColor &c : CommentLineColours(text, start))
        out += c == QColor(0, 128, 0) ? u'g' : c == QColor(0, 0, 0) ? u'k' : u'?';
    return out;
}

TEST(CommentScan, LineColours)
{
    struct Case {
        const char *text;
        int start;
        const char *colours;
    } const cases[] = {
        {"x -- c", csProgram, "kkgggg"},
        {"'--' -- c", csProgram, "kkkkkgggg"},
        {"a /* b */ c", csProgram, "kkgggggggkk"},
        {"b */ c", csBlock, "ggggkk"},
        {"x -- c", csLine, "kkgggg"}, // a line comment ends with its line
        {"'a' -- c", csLiteral, "kkkkkkkk"}, // the literal of the line before closes at the first quote
        {"x\r\n-- y", csProgram, "k"},        // a line break ends the drawing
        {"\"a--\" --", csProgram, "kkkkkkgg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Colours(QString::fromUtf8(c.text), c.start), QString::fromUtf8(c.colours));
    }
}

TEST(CommentScan, TabFillCountsDoubleByteCharactersAsTwo)
{
    struct Case {
        const char *text;
        int width;
        int fill;
    } const cases[] = {
        {"", 8, 8},       {"abc", 8, 5},     {"abcdefgh", 8, 8}, {"日本", 8, 4},
        {"日本語です", 8, 6}, {"a\tb", 8, 7},   {"ab", 4, 2},       {"ｱｲｳ", 8, 5}, // half-width kana: one column each
        {"x", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TabFill(QString::fromUtf8(c.text), c.width), c.fill);
    }
}

} // namespace

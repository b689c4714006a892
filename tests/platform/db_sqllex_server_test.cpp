// The lexer's readings against the server's: where the program's routines used to read a
// text differently, the server decides, and the lexer reads it the same way.
#include "db_fixture.h"
#include "platform/db/dbsql.h"
#include "platform/db/dbsqllex.h"
#include "support/qstring_printer.h"
#include "support/testdb.h"

#include <gtest/gtest.h>

namespace {

using DbSqlLex = dbtest::DbTest;

// The text again from the lexer's tokens, comments left out, one blank between tokens: when
// the lexer reads token boundaries as the server does, the server answers both alike.
QString Rebuilt(const QString &text)
{
    QStringList parts;
    for (const db::SqlToken &t : db::lexSql(text))
        if (t.FKind != db::SqlTokenKind::LineComment && t.FKind != db::SqlTokenKind::BlockComment)
            parts << text.mid(t.FStart, t.FLength);
    return parts.join(u' ');
}

TEST_F(DbSqlLex, TheServerReadsTheTokensTheLexerReads)
{
    struct Case {
        const char *name;
        QString sql;
        QString answer;
    };
    const Case cases[] = {
        {"a carriage return ends a line comment", "SELECT 1 -- c\r+ 1", "2"},
        {"block comments nest", "SELECT /* a /* b */ c */ 2", "2"},
        {"a dollar inside a name opens nothing", "SELECT a$b$ FROM (SELECT 3 AS a$b$) t", "3"},
        {"a full-width blank is part of a name", QString::fromUtf8("SELECT x　y FROM (SELECT 4 AS \"x　y\") t"), "4"},
        {"a character above U+007F is part of a name", QString::fromUtf8("SELECT 注文（旧） FROM (SELECT 5 AS \"注文（旧）\") t"), "5"},
        {"Unicode escapes", "SELECT U&'\\0041' || U&\"c\" FROM (SELECT 'B' AS c) t", "AB"},
        {"escape string", "SELECT E'a\\'b'", "a'b"},
        {"doubled quotes", "SELECT 'it''s' || \"a\"\"b\" FROM (SELECT '!' AS \"a\"\"b\") t", "it's!"},
        {"a trailing minus splits off an operator", "SELECT 2<-1", "f"},
        {"an operator ends where a comment starts", "SELECT 2+/* c */3", "5"},
        {"points and exponents", "SELECT 1.5e-3*1000 + .5 + 5.", "7.0000"},
        {"nested dollar tags", "SELECT $a$ $b$ x $b$ $a$", " $b$ x $b$ "},
        {"an escape string continued", "SELECT E'a'\n'\\'b'", "a'b"},
        {"continued over comments and a lone CR", "SELECT 'a' -- x\r\n-- y\r'b'", "ab"},
        {"U& continued, one UESCAPE for both parts", "SELECT U&'!0041'\n'!0042' UESCAPE '!'", "AB"},
        {"bit strings continued", "SELECT B'1'\n'0' || X'f'\n'0'", "1011110000"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(value(c.sql), c.answer) << c.name;
        EXPECT_EQ(value(Rebuilt(c.sql)), c.answer) << c.name << ": " << Rebuilt(c.sql).toStdString();
    }
}

// The value the lexer reads from a literal is the one the server reads.
TEST_F(DbSqlLex, StringValuesAreTheServers)
{
    const char *const literals[] = {
        "'it''s'", "'a\\b'", "E'a\\tb\\'c\\\\d'", "E'\\x41\\101\\u00e9\\U0001F600\\q'", "E'\\303\\251'",
        "E'a'\n'\\n'", "'a' -- c\r\n'b''c'", "U&'\\0041\\\\'", "N'x'", "E'\\b\\f\\r'\r'\\x4'",
    };
    for (const char *l : literals) {
        const QString text = QString::fromUtf8(l);
        const std::vector<db::SqlToken> tokens = db::lexSql(text);
        ASSERT_EQ(tokens.size(), 1u) << l;
        const std::optional<QString> read = db::sqlStringValue(text, tokens[0]);
        ASSERT_TRUE(read.has_value()) << l;
        EXPECT_EQ(value(QStringLiteral("SELECT ") + text + QStringLiteral("::text")), *read) << l;
    }
}

TEST_F(DbSqlLex, BackslashesFollowTheConnectionsStandardConformingStrings)
{
    const QString sql = QStringLiteral("SELECT 'x\\' :p ' AS v");
    db::Query early(&FDb); // text set while the setting is still on
    early.setSql(sql);
    EXPECT_EQ(early.paramCount(), 1);
    EXPECT_TRUE(FDb.sqlLexOptions().standardStrings);

    FDb.execute(QStringLiteral("SET standard_conforming_strings = off"));
    EXPECT_FALSE(FDb.sqlLexOptions().standardStrings);
    db::Query late(&FDb);
    late.setSql(sql);
    EXPECT_EQ(late.paramCount(), 0); // ":p" stands inside the literal
    late.open();
    EXPECT_EQ(late.field(0).asString(), QStringLiteral("x' :p "));
    // A text set before the change is read again when it runs.
    early.open();
    EXPECT_EQ(early.paramCount(), 0);
    EXPECT_EQ(early.field(0).asString(), QStringLiteral("x' :p "));
    FDb.execute(QStringLiteral("SET standard_conforming_strings = on"));
    EXPECT_TRUE(FDb.sqlLexOptions().standardStrings);
}

} // namespace

// The plain pieces of the server information window: the category list, the last column's
// width, the property statement by server version and the version page's lines.
#include "editors/server_info.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

// The cut is at the first slash and the rest is trimmed, so two groups of one category fold into
// one item. Repeats are dropped by exact spelling and the first position is kept: nine texts give
// seven items, with "autovacuum" beside "Autovacuum" and an empty item from the text that starts
// with a slash.
TEST(ServerInfo, CategoryItemsTakeTheTextBeforeTheSlashOnce)
{
    const QStringList read = {QStringLiteral("Autovacuum"), QStringLiteral("Client Connection Defaults / Locale and Formatting"),
                              QStringLiteral("Client Connection Defaults / Other Defaults"),
                              QStringLiteral("Connections and Authentication / Authentication"),
                              QStringLiteral(" Padded\t/ x"), QStringLiteral("Autovacuum"), QStringLiteral("autovacuum"),
                              QStringLiteral("/ starts with a slash"), QStringLiteral("No slash at all")};
    EXPECT_EQ(ServerCategoryItems(read),
              (QStringList{QStringLiteral("Autovacuum"), QStringLiteral("Client Connection Defaults"),
                           QStringLiteral("Connections and Authentication"), QStringLiteral("Padded"),
                           QStringLiteral("autovacuum"), QString(), QStringLiteral("No slash at all")}));
}

TEST(ServerInfo, LastColumnTakesTheRestUnlessTooNarrow)
{
    const QList<int> others{50, 250, 100, 180, 40, 100}; // 720
    struct Case { int list, current, expected; };
    // A list of 900 leaves 900 - 720 = 180, of which 24 is held back, which gives 156. At 755 the
    // result is 11 and is still taken; at 754 it would be 10, so the column keeps its current 150.
    const Case cases[] = {{900, 150, 156}, {755, 150, 11}, {754, 150, 150}, {300, 150, 150}};
    for (const Case &c : cases)
        EXPECT_EQ(ServerLastColumnWidth(c.list, others, c.current), c.expected) << c.list;
}

TEST(ServerInfo, PropertiesReadNoLastSystemOidFromFifteen)
{
    EXPECT_TRUE(ServerDatabaseInfoSQL(140010).contains(QStringLiteral("db.datlastsysoid")));
    EXPECT_FALSE(ServerDatabaseInfoSQL(150000).contains(QStringLiteral("db.datlastsysoid")));
    EXPECT_TRUE(ServerDatabaseInfoSQL(150000).contains(QStringLiteral("NULL AS datlastsysoid")));
    // The NULL alias keeps the column's name in the result, so the same nine rows fit both server
    // versions. The size is asserted first because at(8) needs nine entries.
    ASSERT_EQ(ServerDatabaseInfoRows().size(), 9);
    EXPECT_STREQ(ServerDatabaseInfoRows().at(8).Field, "datlastsysoid");
}

TEST(ServerInfo, OnlyUserAndSuperuserSettingsChange)
{
    EXPECT_TRUE(ServerParameterChangeable(QStringLiteral("user")));
    EXPECT_TRUE(ServerParameterChangeable(QStringLiteral("superuser")));
    // The comparison is exact, so "User" is refused, and an empty context counts as not
    // changeable.
    for (const char *c : {"postmaster", "sighup", "backend", "superuser-backend", "internal", "User", ""})
        EXPECT_FALSE(ServerParameterChangeable(QLatin1String(c))) << c;
    EXPECT_EQ(ServerCategoryPattern(QStringLiteral("(全て)")), QStringLiteral("%%"));
    EXPECT_EQ(ServerCategoryPattern(QStringLiteral("Auto")), QStringLiteral("%Auto%"));
}

TEST(ServerInfo, VersionLines)
{
    // Two values are given and the page still has ten lines; a label without a value ends at its
    // colon.
    const QStringList lines = ServerVersionLines({{QStringLiteral("version"), QStringLiteral("PostgreSQL 15.4")},
                                                  {QStringLiteral("data_directory"), QStringLiteral("/var/lib/pg")}});
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines.at(0), QStringLiteral("バージョン      ：PostgreSQL 15.4"));
    EXPECT_TRUE(lines.at(1).isEmpty());
    EXPECT_EQ(lines.at(3), QStringLiteral("設定の読込時刻　："));
    EXPECT_EQ(lines.at(5), QStringLiteral("Dataディレクトリ：/var/lib/pg"));
    EXPECT_EQ(lines.at(8), QStringLiteral("UserMapファイル ："));
}

} // namespace

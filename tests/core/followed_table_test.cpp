// The columns a statement's text names, as the gate is handed them: names read as the server
// reads them (a bare word folded A-Z only, a quoted name as it is, U&"…" decoded), nothing
// inside literals, bodies or comments, each column once, in the table's column order.
#include "core/followed_table.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

TkdFollowedTable Table()
{
    TkdFollowedTable t;
    t.Table = TkdCatalogObject{45, 100, QStringLiteral("s"), QStringLiteral("t"), QString(), QString()};
    t.Columns = {{1, QStringLiteral("id")}, {2, QStringLiteral("Name")}, {3, QStringLiteral("name")},
                 {4, QStringLiteral("a b")}, {5, QStringLiteral("ｘ")}, {7, QStringLiteral("v")}};
    return t;
}

QString Numbers(const QList<TkdFollowedColumn> &Columns)
{
    QStringList n;
    for (const TkdFollowedColumn &c : Columns)
        n << QString::number(c.AttNum) + QLatin1Char(':') + c.Name;
    return n.join(QLatin1Char(','));
}

} // namespace

TEST(FollowedTable, TheColumnsATextNamesAreThoseTheServerReads)
{
    const struct {
        const char *Sql;
        const char *Columns;
    } cases[] = {
        {"lower(v)", "7:v"},
        {"(v > 0) AND (ID < 100)", "1:id,7:v"},
        {"NAME = 'x'", "3:name"},
        {"\"Name\" = name", "2:Name,3:name"},
        {"\"a b\" IS NOT NULL", "4:a b"},
        {"ｘ > 1", "5:ｘ"},
        {"U&\"\\0076\" > 1", "7:v"},
        {"'v' || $$id$$ -- name\n /* \"Name\" */ = 1", ""},
        {"new.v IS DISTINCT FROM old.v", "7:v"},
        {"\"V\" = 1", ""},
        {"", ""},
    };
    const TkdFollowedTable t = Table();
    for (const auto &c : cases)
        EXPECT_EQ(Numbers(t.NamedIn(QString::fromUtf8(c.Sql))), QString::fromUtf8(c.Columns)) << c.Sql;
}

TEST(FollowedTable, NamesAreComparedWholeAndGivenOnceInColumnOrder)
{
    const TkdFollowedTable t = Table();
    EXPECT_EQ(Numbers(t.Named({QStringLiteral("v"), QStringLiteral("id"), QStringLiteral("v")})), QStringLiteral("1:id,7:v"));
    EXPECT_EQ(Numbers(t.Named({QStringLiteral("name "), QStringLiteral("NAME"), QStringLiteral("no_such")})), QString());
    EXPECT_EQ(SqlNamesIn(QStringLiteral("a.b + A + \"a\"")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

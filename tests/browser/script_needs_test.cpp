// How a script output names what it does not write, without a server: the program's words for
// the server's kinds, each object once, and comment lines that no name can end early.
#include "browser/script_needs.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

TEST(ScriptNeedsTest, KindsInTheProgramsWordsTheServersWhereItHasNone)
{
    const struct {
        const char *kind, *identity, *text;
    } cases[] = {
        {"domain", "ts.amount", "ドメイン ts.amount"},
        {"materialized view", "\"My Schema\".totals", "マテリアライズドビュー \"My Schema\".totals"},
        {"collation", "ts.plain_c", "照合順序 ts.plain_c"},
        {"extension", "pg_trgm", "拡張 pg_trgm"},
        {"operator class", "public.gin_trgm_ops USING gin", "演算子クラス public.gin_trgm_ops USING gin"},
        {"event trigger", "audit", "event trigger audit"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScriptNeedText(u(c.kind), u(c.identity)), u(c.text));
}

TEST(ScriptNeedsTest, EachObjectIsNamedOnceAndAnIndexLeftOutWithItsView)
{
    const QList<TScriptNeed> needs = {
        {3, u("domain"), u("ts.amount"), false},
        {5, u("domain"), u("ts.amount"), false},
        {5, u("extension"), u("pg_trgm"), false},
        {7, u("materialized view"), u("ts.totals"), true},
    };
    const TScriptNeedList list = ScriptNeedList(needs, [](int row) { return u("ts.row%1").arg(row); });
    EXPECT_EQ(list.Needed, (QStringList{u("ドメイン ts.amount"), u("拡張 pg_trgm")}));
    EXPECT_EQ(list.Skipped, QStringList{u("ts.row7 (マテリアライズドビュー ts.totals)")});
    EXPECT_EQ(ScriptNeedMessage(list),
              u("\r\n出力したオブジェクトが必要とする、出力されないオブジェクト(スクリプトを実行する前に作成して下さい): 2 個\r\n"
                "ドメイン ts.amount\r\n拡張 pg_trgm"
                "\r\nマテリアライズドビューは出力されないため、そのインデックスも出力されませんでした: 1 個\r\n"
                "ts.row7 (マテリアライズドビュー ts.totals)"));
    EXPECT_TRUE(ScriptNeedList({}, [](int) { return QString(); }).IsEmpty());
    EXPECT_TRUE(ScriptNeedMessage({}).isEmpty());
    EXPECT_TRUE(ScriptNeedComment({}).isEmpty());
}

// A name holding a line break would end a "--" comment and leave the rest of the name as a
// statement of the script: it is written as \x0a.
TEST(ScriptNeedsTest, CommentLinesKeepEveryNameInsideTheComment)
{
    TScriptNeedList list;
    list.Needed << ScriptNeedText(u("domain"), u("ts.\"a\nDROP TABLE x; --\""));
    const QStringList lines = ScriptNeedComment(list);
    ASSERT_EQ(lines.size(), 2);
    for (const QString &line : lines) {
        EXPECT_TRUE(line.startsWith(u("--"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))) << line.toStdString();
    }
    EXPECT_EQ(lines.at(1), u("--   ドメイン ts.\"a\\x0aDROP TABLE x; --\""));
}

} // namespace

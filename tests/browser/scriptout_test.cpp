// File rules of the script output: where each script and its privileges go in both tree
// orders, hostile names kept inside the folder, the folder normalisation and the name-table
// test query.
#include "browser/scriptout.h"
#include "core/kdsub_options.h"
#include "support/options_guard.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

TScriptPlan Plan(bool dir, bool typesFirst, bool grant = false, int grantMode = 0, bool one = false)
{
    TScriptPlan p;
    p.Path = one ? u("/out/all.sql") : u("/out/");
    p.Dir = dir;
    p.TypesFirst = typesFirst;
    p.Grant = grant;
    p.GrantMode = grantMode;
    p.OneScript = one;
    return p;
}

TEST(ScriptOutputFiles, ScriptAndGrantPaths)
{
    struct Case {
        TScriptPlan P;
        const char *Script;
        const char *Grant;
    };
    const Case cases[] = {
        {Plan(false, false), "/out/t.SQL", ""},
        {Plan(true, false), "/out/s/TABLE/t.SQL", ""},
        {Plan(true, true), "/out/TABLE/s/t.SQL", ""},
        {Plan(false, false, true, 0), "/out/t.SQL", ""},
        {Plan(false, false, true, 1), "/out/t.SQL", "/out/s/GRANT/t.SQL"},
        {Plan(true, true, true, 1), "/out/TABLE/s/t.SQL", "/out/GRANT/s/t.SQL"},
        {Plan(false, false, true, 2), "/out/t.SQL", "/out/_GRANT.SQL"},
        {Plan(true, false, true, 2), "/out/s/TABLE/t.SQL", "/out/s/_GRANT.SQL"},
        {Plan(true, true, true, 2), "/out/TABLE/s/t.SQL", "/out/TABLE/_GRANT.SQL"},
        {Plan(true, true, true, 2, true), "/out/all.sql", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ScriptFilePath(c.P, u("s"), u("TABLE"), u("t.SQL")), u(c.Script)) << c.Script;
        EXPECT_EQ(GrantFilePath(c.P, u("s"), u("TABLE"), u("t.SQL")), u(c.Grant)) << c.Grant;
    }
}

TEST(ScriptOutputFiles, HostileNamesStayInsideTheFolder)
{
    const char *const names[] = {"..", ".", "../../etc/passwd", "a/b", "a\\b", "名前 \"x\"", ""};
    for (const char *n : names) {
        for (const char *schema : {"..", "s/../..", "public"}) {
            const QString file = ScriptFileName(u(n), QString());
            const QString path = ScriptFilePath(Plan(true, false), u(schema), u("TABLE"), file);
            ASSERT_TRUE(path.startsWith(u("/out/"))) << path.toStdString();
            const QStringList parts = path.mid(5).split(u'/');
            EXPECT_EQ(parts.size(), 3) << path.toStdString();
            for (const QString &part : parts)
                EXPECT_TRUE(part != u("..") && part != u(".") && !part.isEmpty()) << path.toStdString();
        }
    }
    // a name table's script name is used whole, extension included, but made safe
    EXPECT_EQ(ScriptFileName(u("t"), u("t_create.ddl")), u("t_create.ddl"));
    EXPECT_FALSE(ScriptFileName(u("t"), u("../x.sql")).contains(QLatin1Char('/')));
}

// What a file name cannot hold is written as %XX, never dropped, so names that differ only in
// it get files and folders of their own; a name that needs no escaping keeps its old file name.
TEST(ScriptOutputFiles, NamesDifferingInWhatAFileNameCannotHoldGetTheirOwnFiles)
{
    const struct {
        const char *schema, *name, *path;
    } cases[] = {
        {"s", "tb", "/out/s/TABLE/tb.SQL"},
        {"s", "t\"b", "/out/s/TABLE/t%22b.SQL"},
        {"s", "t/b", "/out/s/TABLE/t%2Fb.SQL"},
        {"s", "t%2Fb", "/out/s/TABLE/t%252Fb.SQL"},
        {"s", "a.b", "/out/s/TABLE/a.b.SQL"},
        {"s", "..", "/out/s/TABLE/%2E%2E.SQL"},
        {"q\"z", "t", "/out/q%22z/TABLE/t.SQL"},
        {"qz", "t", "/out/qz/TABLE/t.SQL"},
        {"..", "t", "/out/%2E%2E/TABLE/t.SQL"},
        {"表", "名前 x", "/out/表/TABLE/名前 x.SQL"},
        // named as a shared file of the output, in any letter case: the leading _ escaped
        {"s", "_POST_DATA", "/out/s/TABLE/%5FPOST_DATA.SQL"},
        {"s", "_data", "/out/s/TABLE/%5Fdata.SQL"},
        {"s", "_Grant", "/out/s/TABLE/%5FGrant.SQL"},
        {"s", "_DATA_X", "/out/s/TABLE/_DATA_X.SQL"},
        {"_DATA", "t", "/out/_DATA/TABLE/t.SQL"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScriptFilePath(Plan(true, false), u(c.schema), u("TABLE"), ScriptFileName(u(c.name), QString())), u(c.path))
            << c.name;
    EXPECT_EQ(GrantFilePath(Plan(true, false, true, 1), u("q\"z"), u("TABLE"), ScriptFileName(u("t/b"), QString())),
              u("/out/q%22z/GRANT/t%2Fb.SQL"));    // In one folder, without subfolders: the table _DATA beside the one data file, _GRANT beside
    // the one privileges' file.
    EXPECT_EQ(ScriptFilePath(Plan(false, false), u("s"), u("TABLE"), ScriptFileName(u("_DATA"), QString())),
              u("/out/%5FDATA.SQL"));
    EXPECT_EQ(ScriptFilePath(Plan(false, false, true, 2), u("s"), u("TABLE"), ScriptFileName(u("_GRANT"), QString())),
              u("/out/%5FGRANT.SQL"));
}

TEST(ScriptOutputFiles, FolderAndNameTableQuery)
{
    EXPECT_EQ(NormalizeScriptFolder(u(" /tmp/x ")), u("/tmp/x/"));
    EXPECT_EQ(NormalizeScriptFolder(u("C:\\out")), u("C:/out/"));
    EXPECT_EQ(NormalizeScriptFolder(u("/tmp/x/")), u("/tmp/x/"));
    EXPECT_EQ(NormalizeScriptFolder(u("  ")), QString());
    // a one-part name is quoted too; no rows are read (quoting follows the lower-case name
    // option, off here whatever an earlier test of this program left)
    testsupport::TOptionsGuard options;
    TkdOption::Global().UseLowerName = false;
    EXPECT_EQ(NameTableTestSQL(u("Names")),
              u(" SELECT owner, object_name, object_type, script_name FROM   \"Names\" LIMIT 0"));
    EXPECT_EQ(NameTableTestSQL(u("s.names")),
              u(" SELECT owner, object_name, object_type, script_name FROM   s.names LIMIT 0"));
    // the stored form: both names whole, a dot inside quotes no separator
    EXPECT_EQ(NameTableTestSQL(u("\"kb.x\".\"nmt\"")),
              u(" SELECT owner, object_name, object_type, script_name FROM   \"kb.x\".nmt LIMIT 0"));
}

// The order of a one-file output: each object after what it depends on, the list's order
// wherever nothing decides, a CHECK's call of a routine that stands on its table (weak, and
// answered by a dependency back) passed over, any other circle broken without losing an object.
TEST(ScriptOutputOrder, EachObjectFollowsWhatItDependsOnAndTheListOrderOtherwise)
{
    struct Case {
        const char *what;
        int count;
        QList<TScriptEdge> edges;
        QList<int> order;
    };
    const Case cases[] = {
        {"no dependencies: the list's order", 4, {}, {0, 1, 2, 3}},
        {"a child before its parent", 3, {{0, 2, false}}, {2, 0, 1}},
        {"a chain, last first", 4, {{0, 1, false}, {1, 2, false}, {2, 3, false}}, {3, 2, 1, 0}},
        {"dependencies in the list's order", 4, {{0, 3, false}, {0, 2, false}}, {2, 3, 0, 1}},
        {"already written", 3, {{2, 0, false}, {1, 0, false}}, {0, 1, 2}},
        {"a weak dependency that counts", 2, {{0, 1, true}}, {1, 0}},
        {"a weak dependency answered back", 2, {{0, 1, true}, {1, 0, false}}, {0, 1}},
        {"a weak dependency answered back, routine listed first", 2, {{1, 0, true}, {0, 1, false}}, {1, 0}},
        {"a circle of strong ones keeps every object", 3, {{0, 1, false}, {1, 2, false}, {2, 0, false}}, {2, 1, 0}},
        {"edges out of range and to itself", 2, {{0, 0, false}, {0, 5, false}, {-1, 1, false}}, {0, 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScriptOrder(c.count, c.edges), c.order) << c.what;
    // A long chain needs no deep stack.
    QList<TScriptEdge> chain;
    const int n = 200000;
    for (int i = 0; i + 1 < n; ++i)
        chain << TScriptEdge{i, i + 1, false};
    const QList<int> order = ScriptOrder(n, chain);
    ASSERT_EQ(order.size(), n);
    EXPECT_EQ(order.first(), n - 1);
    EXPECT_EQ(order.last(), 0);
}

TEST(ScriptOutputOrder, KeysAreArrayParameters)
{
    TScriptOrderKeys keys;
    keys.Add(45, u("s"), QString(), u("a\"b"), QString());
    keys.Add(52, u("s,t"), QString(), u("f"), u("1234"));
    keys.Add(66, u("s"), u("t{1}"), u("k"), u("x"));
    EXPECT_EQ(keys.Params(), (QStringList{u("{45,52,66}"), u("{\"s\",\"s,t\",\"s\"}"), u("{\"\",\"\",\"t{1}\"}"),
                                          u("{\"a\\\"b\",\"f\",\"k\"}"), u("{0,1234,0}")}));
}

} // namespace

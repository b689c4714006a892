// The nodes of the object tree without a server: orders, schema filters, the restricted
// system schemas and the login schema's place.
#include "browser/objlist.h"
#include "browser/objtree.h"
#include "support/qstring_printer.h"

#include <QLocale>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Builds object trees from in-memory inputs, with no connection, and compares them with the
// expected text or image numbers. Each input passes through BuildObjectTree, and dump flattens the
// resulting layout into one string, so that order, nesting and selection are checked in a single
// comparison. The last test feeds the same names to the tree and to a TObjectListModel and expects
// one order from both. That test changes the process-wide default locale and puts it back at its
// end.
QString u(const char *s) { return QString::fromUtf8(s); }

// The tree as text: "root[a(TABLE,INDEX),b]" with the selected node marked by "*".
QString dump(const TObjTreeLayout &L)
{
    // A std::function is needed because the lambda calls itself through the captured rec. The path
    // holds the child indexes from the root down and is passed by value, so siblings don't disturb
    // each other's.
    std::function<QString(const TObjTreeNode &, QList<int>)> rec = [&](const TObjTreeNode &n, QList<int> path) {
        QString s = n.Text;
        // The root's path is empty, so an empty SelectPath marks the root, as in "db*". In the
        // plain schema-first case public sorts fifth, so the path {4} puts the star on it.
        if (path == L.SelectPath)
            s += u'*';
        // A node without children gets no brackets, which lets a case tell an empty type node,
        // "TABLE", from a filled one, "TABLE(a)".
        if (!n.Children.isEmpty()) {
            QStringList parts;
            for (int i = 0; i < n.Children.size(); ++i)
                parts << rec(n.Children.at(i), path + QList<int>{i});
            s += QString(path.isEmpty() ? u'[' : u'(') + parts.join(u',') + QString(path.isEmpty() ? u']' : u')');
        }
        return s;
    };
    return rec(L.Root, {});
}

// Baseline that the cases modify. The schemas are deliberately unsorted, and the fields not set
// here keep their defaults, which the "schema first" case shows to mean schemas on top and no
// filter.
TObjTreeInput input()
{
    TObjTreeInput in;
    in.Database = u("db");
    in.Schemas = {u("public"), u("Archive"), u("pg_catalog"), u("pg_temp"), u("pg_toast")};
    in.LoginSchema = u("public");
    in.Types = {45, 46};
    return in;
}

TEST(ObjectTreeBuild, OrdersFiltersAndSystemSchemas)
{
    struct Case {
        const char *Name;
        std::function<void(TObjTreeInput &)> Set;
        const char *Tree;
    };
    // Type 45 appears as TABLE and 46 as INDEX. pg_temp takes only TABLE, so under type-first
    // order it is absent from INDEX. Disp 1 keeps the login schema alone and Disp 2 the stored
    // names, both matched exactly. The star falls on the login schema only where it is listed in
    // schema-first order, otherwise on the root.
    const Case cases[] = {
        {"schema first", [](TObjTreeInput &) {},
         "db[Archive(TABLE,INDEX),pg_catalog(TABLE,INDEX),pg_temp(TABLE),pg_toast(TABLE,INDEX),public*(TABLE,INDEX)]"},
        {"type first", [](TObjTreeInput &in) { in.Order = TTreeOrder::TypeFirst; },
         "db*[TABLE(Archive,pg_catalog,pg_temp,pg_toast,public),INDEX(Archive,pg_catalog,pg_toast,public)]"},
        {"login schema only", [](TObjTreeInput &in) { in.Disp = 1; }, "db[public*(TABLE,INDEX)]"},
        {"login schema missing", [](TObjTreeInput &in) { in.Disp = 1; in.LoginSchema = u("gone"); }, "db*"},
        {"login schema missing, type first",
         [](TObjTreeInput &in) { in.Disp = 1; in.LoginSchema = u("gone"); in.Order = TTreeOrder::TypeFirst; },
         "db*[TABLE,INDEX]"},
        {"login schema matched with its case", [](TObjTreeInput &in) { in.Disp = 1; in.LoginSchema = u("PUBLIC"); }, "db*"},
        {"stored list by exact names", [](TObjTreeInput &in) { in.Disp = 2; in.Stored = {u("PUBLIC"), u("archive"), u("public")}; },
         "db[public*(TABLE,INDEX)]"},
        {"stored list of look-alikes",
         [](TObjTreeInput &in) { in.Disp = 2; in.Types = {}; in.Schemas = {u("SCH"), u("sch"), u("sch ")}; in.Stored = {u("sch")}; },
         "db*[sch]"},
        {"empty stored list filters nothing", [](TObjTreeInput &in) { in.Disp = 2; in.Types = {}; },
         "db[Archive,pg_catalog,pg_temp,pg_toast,public*]"},
        {"stored list naming nothing", [](TObjTreeInput &in) { in.Disp = 2; in.Stored = {u("nothing")}; }, "db*"},
        {"no tables: pg_temp childless", [](TObjTreeInput &in) { in.Types = {46}; in.Schemas = {u("pg_temp")}; }, "db*[pg_temp]"},
        {"no tables, type first: pg_temp absent",
         [](TObjTreeInput &in) { in.Types = {46}; in.Schemas = {u("pg_temp"), u("a")}; in.Order = TTreeOrder::TypeFirst; },
         "db*[INDEX(a)]"},
        {"every type off, type first", [](TObjTreeInput &in) { in.Types = {}; in.Order = TTreeOrder::TypeFirst; }, "db*"},
        {"login schema first", [](TObjTreeInput &in) { in.UserFirst = true; in.Types = {}; },
         "db[public*,Archive,pg_catalog,pg_temp,pg_toast]"},
        {"login schema first, missing", [](TObjTreeInput &in) { in.UserFirst = true; in.Types = {}; in.LoginSchema = u("x"); },
         "db*[Archive,pg_catalog,pg_temp,pg_toast,public]"},
        // Look-alike schemas: the login schema itself comes first, each is listed once.
        {"login schema first among look-alikes, lower case",
         [](TObjTreeInput &in) { in.UserFirst = true; in.Types = {}; in.Schemas = {u("a"), u("SCH"), u("sch")}; in.LoginSchema = u("sch"); },
         "db[sch*,a,SCH]"},
        {"login schema first among look-alikes, upper case",
         [](TObjTreeInput &in) { in.UserFirst = true; in.Types = {}; in.Schemas = {u("sch"), u("a"), u("SCH")}; in.LoginSchema = u("SCH"); },
         "db[SCH*,a,sch]"},
        {"login schema first, a blank apart",
         [](TObjTreeInput &in) { in.UserFirst = true; in.Types = {}; in.Schemas = {u("sch"), u("a"), u("sch ")}; in.LoginSchema = u("sch "); },
         "db[sch *,a,sch]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh input for each case keeps one case's changes from reaching the next.
        TObjTreeInput in = input();
        c.Set(in);
        EXPECT_EQ(dump(BuildObjectTree(in)), u(c.Tree));
    }
}

TEST(ObjectTreeBuild, ImagesOfNodes)
{
    TObjTreeInput in = input();
    // Sorting puts other before public, so index 0 below is the ordinary schema and index 1 the
    // login schema.
    in.Schemas = {u("public"), u("other")};
    const TObjTreeLayout schemaFirst = BuildObjectTree(in);
    EXPECT_EQ(schemaFirst.Root.Image, 1);
    EXPECT_EQ(schemaFirst.Root.Children.at(0).Image, 4);   // other
    EXPECT_EQ(schemaFirst.Root.Children.at(1).Image, 126); // login schema
    EXPECT_EQ(schemaFirst.Root.Children.at(1).Children.at(1).Image, 46);
    EXPECT_TRUE(schemaFirst.SelectLoginSchema);
    in.Order = TTreeOrder::TypeFirst;
    const TObjTreeLayout typeFirst = BuildObjectTree(in);
    EXPECT_EQ(typeFirst.Root.Children.at(0).Image, 45);
    // The login schema keeps its own image under a type node, although type-first order doesn't
    // select it.
    EXPECT_EQ(typeFirst.Root.Children.at(0).Children.at(1).Image, 126);
    EXPECT_FALSE(typeFirst.SelectLoginSchema);
}

} // namespace

// The tree's schemas and the list's name column put names in one order, whatever the locale:
// without regard to case first, then exactly.
TEST(ObjectNameOrder, TreeAndListAgreeOnEveryLocale)
{
    const QStringList names{u("ContactHistory"), u("cart_sessions"), u("Zeta"), u("cart"), u("部署"),
                            u("Cart"), u("_x"), u("alpha"), u("社員")};
    // Cart and cart tie without case, and the exact comparison then puts the capital first. The
    // underscore precedes the letters only when they are folded to lower case: "_" is 0x5F, "a"
    // 0x61, but "Z" 0x5A.
    const QStringList expected{u("_x"), u("alpha"), u("Cart"), u("cart"), u("cart_sessions"),
                               u("ContactHistory"), u("Zeta"), u("社員"), u("部署")};
    // A default-constructed QLocale copies the current default. The EXPECT macros let the test run
    // on after a failure, so the restore at the end is still reached; an ASSERT could skip it.
    const QLocale saved;
    for (const char *name : {"C", "en_US", "ja_JP", "de_DE", "sv_SE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        TObjTreeInput in;
        in.Database = u("db");
        in.Schemas = names;
        // This name matches no schema, so the login schema can't affect the order. With no types
        // set, the schemas are leaves directly under the root.
        in.LoginSchema = u("nobody");
        TObjTreeLayout tree = BuildObjectTree(in);
        QStringList treeOrder;
        for (const TObjTreeNode &n : tree.Root.Children)
            treeOrder << n.Text;
        EXPECT_EQ(treeOrder, expected) << name;

        TObjectListModel model;
        model.SetColumns({TObjListColumn{u("名前"), u("W"), 100, Qt::AlignLeft}});
        // Rebuilt for every locale, because the vector is moved into the model.
        std::vector<TObjListRow> rows;
        for (const QString &n : names)
            rows.push_back({n, 45, {}});
        model.AppendRows(std::move(rows));
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            model.sort(0, order);
            QStringList listOrder;
            for (int r = 0; r < model.rowCount(); ++r)
                listOrder << model.Row(r).Caption;
            QStringList want = expected;
            // No two names are equal, so descending order must be the exact reverse, with cart now
            // before Cart.
            if (order == Qt::DescendingOrder)
                std::reverse(want.begin(), want.end());
            EXPECT_EQ(listOrder, want) << name << int(order);
        }
    }
    QLocale::setDefault(saved);
}

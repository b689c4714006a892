// The object privilege lines of the role and user editors without a server: lines by kind
// from catalog rows (implicit owner privileges, an emptied access list, grant options,
// privileges outside the kind, quoting and argument qualification), the REVOKE text, and the
// list model under the model tester.
#include "core/kdsub_options.h"
#include "editors/role_objpriv.h"
#include "support/qstring_printer.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Folds the grant option into the line as a trailing " *", so one string list comparison checks
// text, order and flag together.
QStringList Texts(const QList<TObjectPrivilege> &items)
{
    QStringList t;
    for (const TObjectPrivilege &i : items)
        t << i.Text + (i.GrantOption ? QStringLiteral(" *") : QString());
    return t;
}

// Builds one catalog row for one object. Held and grantable are comma-separated privilege names,
// and Grantor and Oid keep their defaults, so a test about grantors must set them afterwards.
TObjectPrivilegeRow Row(const QString &kind, const QString &schema, const QString &name, bool owned, bool aclNull,
                        const QString &held = {}, const QString &grantable = {}, const QString &args = {})
{
    TObjectPrivilegeRow r;
    r.Kind = kind;
    r.Schema = schema;
    r.Name = name;
    r.Owned = owned;
    // Kept apart from an empty Held because the two differ for an owner: with AclNull true the
    // owner gets each privilege of the kind, while with AclNull false and nothing held there are
    // no lines.
    r.AclNull = aclNull;
    // Skipping empty parts makes the default empty string an empty list; a plain split would give
    // one privilege with an empty name.
    r.Held = held.split(',', Qt::SkipEmptyParts);
    r.Grantable = grantable.split(',', Qt::SkipEmptyParts);
    // A JSON array with one [schema, name, number] entry per argument. For example
    // ["pg_catalog","int4","23"] is shown as integer and ["cur","t","90001"] as cur.t; left empty,
    // a function is shown with "()".
    r.ArgTypes = args;
    return r;
}

TEST(RoleObjectPrivileges, LinesByKindFromCatalogRows)
{
    // This option is process-wide and is not restored, so a test that compares names sets it first
    // instead of relying on test order.
    TkdOption::Global().UseLowerName = false;
    struct Case {
        const char *what;
        TObjectPrivilegeRow row;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"owner without access list: every table privilege, none in red",
         Row("TABLE", "s", "t", true, true),
         {"DELETE ON TABLE s.t", "INSERT ON TABLE s.t", "REFERENCES ON TABLE s.t", "SELECT ON TABLE s.t",
          "TRIGGER ON TABLE s.t", "TRUNCATE ON TABLE s.t", "UPDATE ON TABLE s.t"}},
        {"owner of a sequence", Row("SEQUENCE", "s", "q", true, true),
         {"SELECT ON SEQUENCE s.q", "UPDATE ON SEQUENCE s.q", "USAGE ON SEQUENCE s.q"}},
        {"owner of a type", Row("TYPE", "s", "e", true, true), {"USAGE ON TYPE s.e"}},
        {"owner of a function without arguments", Row("FUNCTION", "s", "f", true, true), {"EXECUTE ON FUNCTION s.f()"}},
        {"owner whose access list was emptied holds nothing", Row("TABLE", "s", "t", true, false), {}},
        {"grantee: alphabetical, grant option marked",
         Row("TABLE", "s", "t", false, false, "UPDATE,SELECT,INSERT", "SELECT"),
         {"INSERT ON TABLE s.t", "SELECT ON TABLE s.t *", "UPDATE ON TABLE s.t"}},
        {"owner with an access list takes only what it lists",
         Row("TABLE", "s", "t", true, false, "SELECT", "SELECT"), {"SELECT ON TABLE s.t *"}},
        {"privileges the list does not know are left out",
         Row("TABLE", "s", "t", false, false, "MAINTAIN,SELECT"), {"SELECT ON TABLE s.t"}},
        {"quoted names", Row("TABLE", "Sch\"ema", "日本 Tab", false, false, "SELECT"),
         {"SELECT ON TABLE \"Sch\"\"ema\".\"日本 Tab\""}},
        // Every argument type reads as that type whatever the search path: the grammar's own
        // spellings bare, the others with their schema (the current schema's too).
        {"argument types as the server reads them whatever the search path",
         Row("PROCEDURE", "s", "p", false, false, "EXECUTE", "EXECUTE",
             R"([["pg_catalog","int4","23"],["cur","t","90001"],["other","Typ","90002"],["pg_catalog","_text","1009"],)"
             R"(["pg_catalog","line","628"],["cur","line","90003"]])"),
         {"EXECUTE ON PROCEDURE s.p(integer,cur.t,other.\"Typ\",pg_catalog._text,pg_catalog.line,cur.line) *"}},
    };
    // Each row is converted alone, so the expected order is the order of privileges within one
    // object. The trace names the failing case, since all cases share one assertion.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Texts(ObjectPrivilegeItems({c.row})), c.expected);
    }
}

// One line per grantor, each showing who gave it; the revoke takes that grant.
TEST(RoleObjectPrivileges, EachGrantorsGrantIsALineWithItsGrantor)
{
    TkdOption::Global().UseLowerName = false;
    TObjectPrivilegeRow byOwner = Row("TABLE", "s", "t", false, false, "SELECT", "SELECT");
    byOwner.Grantor = "own";
    byOwner.Oid = 7;
    TObjectPrivilegeRow byOther = Row("TABLE", "s", "t", false, false, "SELECT,UPDATE");
    byOther.Grantor = "a10";
    byOther.Oid = 7;
    // Both rows have Oid 7 but are not merged: byOther gives SELECT and UPDATE, byOwner gives
    // SELECT with the grant option, three lines in all.
    const QList<TObjectPrivilege> items = ObjectPrivilegeItems({byOther, byOwner});
    EXPECT_EQ(Texts(items), QStringList({"SELECT ON TABLE s.t", "UPDATE ON TABLE s.t", "SELECT ON TABLE s.t *"}));
    ASSERT_EQ(items.size(), 3);
    // The grantor appears only in the shown form; Text stays without it, as the comparison above
    // relies on.
    EXPECT_EQ(ObjectPrivilegeShown(items.at(0)), "SELECT ON TABLE s.t（付与者 a10）");
    EXPECT_EQ(items.at(0).Grantor, "a10");
    EXPECT_EQ(items.at(0).Privilege, "SELECT");
    EXPECT_EQ(items.at(0).Object, "TABLE s.t");
    EXPECT_EQ(items.at(0).Oid, 7u);
    EXPECT_EQ(items.at(2).Grantor, "own");
}

TEST(RoleObjectPrivileges, ModelAndListSelection)
{
    TObjectPrivilegeList list;
    // Attached before the first SetItems so that the tester also observes the model's change
    // signals. In Warning mode it logs violations instead of aborting.
    QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    list.SetItems({{"A", false}, {"B", true}, {"C", false}});
    EXPECT_EQ(list.count(), 3);
    const QModelIndex b = list.model()->index(1, 0);
    EXPECT_EQ(b.data().toString(), "B");
    EXPECT_TRUE(b.data(Qt::UserRole).toBool());
    EXPECT_EQ(b.data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    // An invalid value leaves the colour to the view, so only lines with the grant option are red.
    EXPECT_FALSE(list.model()->index(0, 0).data(Qt::ForegroundRole).isValid());
    // Rows are given as 2, 0 but come back in list order, A before C.
    list.SelectRows({2, 0});
    const QList<TObjectPrivilege> selected = list.SelectedItems();
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(selected.at(0).Text, "A");
    EXPECT_EQ(selected.at(1).Text, "C");
    EXPECT_EQ(list.popRevoke->text(), "取消(&R)");
    // A reload empties the selection.
    list.SetItems({{"X", false}});
    // Row 0 was selected before the reload, so a selection kept by row number would return X here.
    EXPECT_TRUE(list.SelectedItems().isEmpty());
}

} // namespace

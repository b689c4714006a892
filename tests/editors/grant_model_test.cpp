// The privilege window's model without a window or server: which selected objects take
// part, the line states a grantee's access-list entries give (all / some / none of the
// selected objects), the rows of the granted-privilege list, and the statements a changed
// line or a revoked row makes, names quoted where they need it.
#include "core/kdsub_options.h"
#include "editors/grant_model.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

TGrantTarget Target(int Code, const QString &Schema, const QString &Name, const QString &Owner, const QStringList &Acl,
                    bool AclNull = false)
{
    TGrantTarget t;
    t.Item.Code = Code;
    t.Item.Schema = Schema;
    t.Item.Name = Name;
    t.Kind = GrantKindOf(t.Item, 150000);
    t.Found = true;
    t.Owner = Owner;
    t.AclNull = AclNull;
    t.Entries = ReadAcl(Acl);
    return t;
}

TGrantTarget Function(const QString &Name, const QString &Signature, const QStringList &Acl, bool AclNull = false)
{
    TGrantTarget t = Target(52, QStringLiteral("s"), Name, QStringLiteral("own"), Acl, AclNull);
    t.Item.Signature = Signature;
    t.Class = QStringLiteral("FUNCTION");
    return t;
}

QString States(const std::array<TGrantLineState, kGrantLineCount> &s)
{
    // One character per line and box: + checked, ~ some, . none.
    auto c = [](Qt::CheckState v) { return v == Qt::Checked ? '+' : v == Qt::PartiallyChecked ? '~' : '.'; };
    QString out;
    for (const TGrantLineState &l : s)
        out += QChar(c(l.Privilege)) + QString(QChar(c(l.GrantOption))) + u' ';
    return out.trimmed();
}

class GrantModel : public ::testing::Test
{
protected:
    void SetUp() override { FLower = std::exchange(TkdOption::Global().UseLowerName, false); }
    void TearDown() override { TkdOption::Global().UseLowerName = FLower; }
    bool FLower = false;
};

TEST_F(GrantModel, KindsThatTakePartAndThosePassedOver)
{
    struct Case { int Code; QString TypType; int DBVer; TGrantKind Kind; };
    const Case cases[] = {
        {45, {}, 150000, TGrantKind::Relation}, {47, {}, 150000, TGrantKind::Relation},
        {52, {}, 150000, TGrantKind::Routine},  {51, {}, 150000, TGrantKind::Routine},
        {58, {}, 150000, TGrantKind::Sequence}, {55, "c", 150000, TGrantKind::Type},
        {55, "e", 90200, TGrantKind::Type},     {55, "e", 90199, TGrantKind::None},
        {55, "p", 150000, TGrantKind::None},    {46, {}, 150000, TGrantKind::None},
        {57, {}, 150000, TGrantKind::None},     {66, {}, 150000, TGrantKind::None},
        {127, {}, 150000, TGrantKind::None},    {4, {}, 150000, TGrantKind::None},
        {69, {}, 150000, TGrantKind::None},
    };
    for (const Case &c : cases) {
        TListTarget t;
        t.Code = c.Code;
        t.TypType = c.TypType;
        EXPECT_EQ(GrantKindOf(t, c.DBVer), c.Kind) << c.Code << ' ' << c.TypType.toStdString() << ' ' << c.DBVer;
    }
    // the lines of each kind
    QString lines;
    for (TGrantKind k : {TGrantKind::Relation, TGrantKind::Routine, TGrantKind::Type, TGrantKind::Sequence, TGrantKind::None}) {
        for (int l = 0; l < kGrantLineCount; ++l)
            lines += GrantLineApplies(l, k) ? u'x' : u'.';
        lines += u' ';
    }
    EXPECT_EQ(lines, "x.xxxxxx. .x....... ........x ....x..xx ......... ");
}

TEST_F(GrantModel, LineStatesCountEverySelectedObject)
{
    // u holds DELETE on the table only: with a function selected too, DELETE is "some".
    const QList<TGrantTarget> tableAndFunction = {
        Target(45, "s", "t", "own", {"own=arwdDxt/own", "u=d/own"}),
        Function("f", "integer", {"own=X/own"}),
    };
    EXPECT_EQ(States(GrantLineStates(tableAndFunction, "u")), "~. .. .. .. .. .. .. .. ..");
    EXPECT_EQ(States(GrantLineStates(tableAndFunction, "own")), "~. ~. ~. ~. ~. ~. ~. ~. ..");

    // NULL lists: the owner holds the kind's defaults without grant option; public the
    // EXECUTE of functions and the USAGE of types.
    const QList<TGrantTarget> nullTable = {Target(45, "s", "t", "own", {}, true)};
    EXPECT_EQ(States(GrantLineStates(nullTable, "own")), "+. .. +. +. +. +. +. +. ..");
    EXPECT_EQ(States(GrantLineStates(nullTable, "public")), ".. .. .. .. .. .. .. .. ..");
    const QList<TGrantTarget> nullFunction = {Function("f", "", {}, true)};
    EXPECT_EQ(States(GrantLineStates(nullFunction, "public")), ".. +. .. .. .. .. .. .. ..");
    const QList<TGrantTarget> nullSequence = {Target(58, "s", "q", "own", {}, true)};
    EXPECT_EQ(States(GrantLineStates(nullSequence, "own")), ".. .. .. .. +. .. .. +. +.");

    // grant options counted apart; two tables, one with the option
    const QList<TGrantTarget> two = {
        Target(45, "s", "a", "own", {"u=r*w/own"}),
        Target(45, "s", "b", "own", {"u=r/own", "\"U\"=d/own"}),
    };
    EXPECT_EQ(States(GrantLineStates(two, "u")), ".. .. .. .. +~ .. .. ~. ..");
    EXPECT_EQ(States(GrantLineStates(two, "U")), "~. .. .. .. .. .. .. .. ..") << "names compare exactly";

    // A grantee given a privilege by two grantors on one of two objects holds it on some of
    // them, not all (an object counts once, however many entries give the privilege).
    const QList<TGrantTarget> twoGrantors = {
        Target(45, "s", "a", "own", {"own=arwdDxt/own", "g=r*/own", "u=r*/own", "u=r*/g"}),
        Target(45, "s", "b", "own", {"own=arwdDxt/own"}),
    };
    EXPECT_EQ(States(GrantLineStates(twoGrantors, "u")), ".. .. .. .. ~~ .. .. .. ..");

    // passed-over objects count in the number selected and add nothing
    QList<TGrantTarget> withIndex = {Target(45, "s", "a", "own", {"u=r/own"}), Target(46, "s", "i", "own", {"u=r/own"})};
    withIndex[1].Found = false;
    EXPECT_EQ(States(GrantLineStates(withIndex, "u")), ".. .. .. .. ~. .. .. .. ..");
    EXPECT_FALSE(GrantLinesEnabled({withIndex[1]})[4]);
}

TEST_F(GrantModel, RowsOfTheGrantedPrivilegeList)
{
    const QList<TGrantTarget> targets = {
        Target(45, "s", "t", "own", {}, true),
        Function("f", "integer", {}, true),
        Target(58, "s", "q", "own", {"own=rwU/own", "\"Mixed Case\"=r*/own", "=U/own"}),
        Target(55, "s", "ty", "own", {}, true),
    };
    QList<TGrantTarget> withColumns = targets;
    withColumns << Target(45, "s", "c", "own", {"own=arwdDxt/own", "u=r/own", "u=r/g"});
    withColumns.last().ColumnGrants = {TGrantItem{"id", "u", "own", "SELECT", false}, TGrantItem{"name", "u", "g", "UPDATE", true}};
    QStringList rows;
    for (const TGrantListRow &r : GrantRows(withColumns))
        rows << QStringLiteral("%1|%2|%3|%4|%5").arg(r.Grantee, GrantRowPrivilege(r), r.GrantOption ? "YES" : "NO").arg(r.Target).arg(r.Grantor);
    EXPECT_EQ(rows, QStringList({
                        "own|DELETE|NO|0|own", "own|INSERT|NO|0|own", "own|REFERENCES|NO|0|own", "own|SELECT|NO|0|own",
                        "own|TRIGGER|NO|0|own", "own|TRUNCATE|NO|0|own", "own|UPDATE|NO|0|own",
                        "own|EXECUTE|NO|1|own", "public|EXECUTE|NO|1|own",
                        "own|SELECT|NO|2|own", "own|UPDATE|NO|2|own", "own|USAGE|NO|2|own", "Mixed Case|SELECT|YES|2|own",
                        "public|USAGE|NO|2|own",
                        "own|USAGE|NO|3|own", "public|USAGE|NO|3|own",
                        // each grantor's grant is a row of its own; the columns' grants follow
                        "own|DELETE|NO|4|own", "own|INSERT|NO|4|own", "own|REFERENCES|NO|4|own", "own|SELECT|NO|4|own",
                        "own|TRIGGER|NO|4|own", "own|TRUNCATE|NO|4|own", "own|UPDATE|NO|4|own",
                        "u|SELECT|NO|4|own", "u|SELECT|NO|4|g", "u|SELECT(id)|NO|4|own", "u|UPDATE(name)|YES|4|g",
                    }));
    // an object not found (dropped meanwhile) adds no row and enables no line
    QList<TGrantTarget> gone = {Target(45, "s", "t", "own", {}, true)};
    gone[0].Found = false;
    EXPECT_TRUE(GrantRows(gone).isEmpty());
    EXPECT_EQ(GrantLinesEnabled(gone), (std::array<bool, kGrantLineCount>{}));
}

// The statements of a changed line: only what the change asks, each revoke as the grantor of
// the grant it takes. Before, a checked line sent REVOKE then GRANT (the REVOKE took column
// grants along and acted only on the logged-on role's own grants) and an unchecked line a
// REVOKE whether the grantee held anything or not.
TEST_F(GrantModel, StatementsOfAChangedLine)
{
    TGrantTarget table = Target(45, "Sales", "order.items", "own",
                                {"own=arwdDxt/own", "u1=rw/own", "u1=r*/g2", "\"Role \"\"x\"\"\"=d/own"});
    table.ColumnGrants = {TGrantItem{"name", "u1", "own", "UPDATE", false}, TGrantItem{"id", "u1", "g2", "SELECT", true}};
    const TGrantTarget func = Function("f", "integer, \"My Type\"", {}, true);
    TGrantTarget proc = Function("p", "", {"own=X/own"});
    proc.Class = QStringLiteral("PROCEDURE");
    const TGrantTarget seq = Target(58, "s", "q", "own", {});
    struct Case {
        const TGrantTarget *T;
        int Line;
        TGrantLineState State;
        QString Grantee;
        QStringList Expected; // "[role] " before a statement run as that role
    };
    const QString t = QStringLiteral("TABLE \"Sales\".\"order.items\"");
    const Case cases[] = {
        // u1 holds SELECT from own and, with the grant option, from g2
        {&table, 4, {Qt::Checked, Qt::Checked}, "u1", {}},
        {&table, 4, {Qt::Checked, Qt::PartiallyChecked}, "u1", {}},
        {&table, 4, {Qt::Checked, Qt::Unchecked}, "u1", {"[g2] REVOKE GRANT OPTION FOR SELECT ON " + t + " FROM u1",
                                                         "[g2] GRANT SELECT (id) ON " + t + " TO u1 WITH GRANT OPTION"}},
        {&table, 4, {Qt::Unchecked, Qt::Unchecked}, "u1",
         {"[own] REVOKE SELECT ON " + t + " FROM u1", "[g2] REVOKE SELECT ON " + t + " FROM u1",
          "[g2] GRANT SELECT (id) ON " + t + " TO u1 WITH GRANT OPTION"}},
        // the table's UPDATE revoked, the column's given back as it was
        {&table, 7, {Qt::Unchecked, Qt::Unchecked}, "u1",
         {"[own] REVOKE UPDATE ON " + t + " FROM u1", "[own] GRANT UPDATE (name) ON " + t + " TO u1"}},
        {&table, 2, {Qt::Checked, Qt::Unchecked}, "u1", {"GRANT INSERT ON " + t + " TO u1"}},
        {&table, 2, {Qt::Checked, Qt::Checked}, "u1", {"GRANT INSERT ON " + t + " TO u1 WITH GRANT OPTION"}},
        {&table, 7, {Qt::Checked, Qt::Checked}, "u1", {"GRANT UPDATE ON " + t + " TO u1 WITH GRANT OPTION"}},
        {&table, 0, {Qt::Unchecked, Qt::Unchecked}, "Role \"x\"", {"[own] REVOKE DELETE ON " + t + " FROM \"Role \"\"x\"\"\""}},
        {&table, 0, {Qt::Unchecked, Qt::Unchecked}, "u1", {}},
        {&table, 1, {Qt::Checked, Qt::Unchecked}, "u1", {}},
        {&func, 1, {Qt::Checked, Qt::Unchecked}, "public", {}},
        {&func, 1, {Qt::Unchecked, Qt::Unchecked}, "public", {"[own] REVOKE EXECUTE ON FUNCTION s.f(integer, \"My Type\") FROM PUBLIC"}},
        {&proc, 1, {Qt::Unchecked, Qt::Unchecked}, "u1", {}},
        {&proc, 1, {Qt::Checked, Qt::Unchecked}, "u1", {"GRANT EXECUTE ON PROCEDURE s.p() TO u1"}},
        {&seq, 8, {Qt::Checked, Qt::Unchecked}, "ユーザー", {"GRANT USAGE ON SEQUENCE s.q TO ユーザー"}},
        {&seq, 0, {Qt::Checked, Qt::Unchecked}, "u1", {}},
    };
    auto statements = [](const TGrantTarget &T, const QList<TGrantChange> &Changes) {
        QStringList out;
        for (const TGrantAction &a : GrantActions(GrantObjectText(T), GrantItemsOfTarget(T), Changes))
            out << (a.ActAs.isEmpty() ? QString() : "[" + a.ActAs + "] ") + a.Sql;
        return out;
    };
    for (const Case &c : cases)
        EXPECT_EQ(statements(*c.T, GrantLineChanges(*c.T, c.Line, c.State, c.Grantee)), c.Expected)
            << c.T->Item.Name.toStdString() << ' ' << c.Line << ' ' << c.Grantee.toStdString();

    // A row of the list: that grant, as its grantor; a column's by its column.
    TGrantListRow row{"u1", 7, false, 0, "own", "name"};
    EXPECT_EQ(statements(table, {GrantRowRevoke(row, true)}), QStringList{"[own] REVOKE UPDATE (name) ON " + t + " FROM u1 CASCADE"});
    EXPECT_EQ(GrantRowPrivilege(row), "UPDATE(name)");
    EXPECT_EQ(GrantDisplayName(table), "Sales.order.items") << "shown unquoted";
}

// What the access lists show after the statements, against what the window said: only the
// changes, nothing lost or gained besides.
TEST_F(GrantModel, TheListsAfterTheStatementsAreCheckedAgainstTheChanges)
{
    using K = TGrantChange::Kind;
    const TGrantItem own{"", "u1", "own", "SELECT", false};
    const TGrantItem fromG2{"", "u1", "g2", "SELECT", true};
    const TGrantItem onward{"", "u2", "u1", "SELECT", false}; // given on by u1 from g2's grant
    const TGrantItem column{"name", "u1", "own", "UPDATE", false};
    const QList<TGrantItem> before = {own, fromG2, onward, column};
    auto without = [&](const QList<TGrantItem> &Gone) {
        QList<TGrantItem> l;
        for (const TGrantItem &i : before)
            if (!Gone.contains(i))
                l << i;
        return l;
    };
    TGrantItem optionless = fromG2;
    optionless.Option = false;
    const TGrantItem granted{"", "u3", "own", "INSERT", true};
    struct Case {
        const char *what;
        QList<TGrantChange> changes;
        QList<TGrantItem> after;
        QStringList lines;
    };
    const Case cases[] = {
        {"a revoke done", {{K::Revoke, own, false}}, without({own}), {}},
        {"a revoke left undone", {{K::Revoke, own, false}}, before, {"「u1」の SELECT 権限（付与者 own）が残っています。"}},
        {"a grant done", {{K::Grant, {"", "u3", "", "INSERT", true}, false}}, before + QList<TGrantItem>{granted}, {}},
        {"a grant without its option", {{K::Grant, {"", "u3", "", "INSERT", true}, false}},
         before + QList<TGrantItem>{{"", "u3", "own", "INSERT", false}},
         {"「u3」の INSERT 権限（GRANT オプション付き）が付与されていません。"}},
        {"a grant lost", {}, without({column}), {"「u1」の UPDATE(name) 権限（付与者 own）がなくなりました。"}},
        {"a grant nobody asked for", {}, before + QList<TGrantItem>{granted}, {"「u3」の INSERT 権限（付与者 own）が加わりました。"}},
        {"an option taken", {{K::RevokeOption, fromG2, false}}, without({fromG2, onward}) + QList<TGrantItem>{optionless},
         {"「u2」の SELECT 権限（付与者 u1）がなくなりました。"}},
        {"an option taken with what was given on", {{K::RevokeOption, fromG2, true}},
         without({fromG2, onward}) + QList<TGrantItem>{optionless}, {}},
        {"an option left", {{K::RevokeOption, fromG2, false}}, before, {"「u1」の SELECT 権限（付与者 g2）の GRANT オプションが残っています。"}},
        {"a revoke with CASCADE", {{K::Revoke, fromG2, true}}, without({fromG2, onward}), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GrantDifferences(before, c.changes, c.after), c.lines) << c.what;

    // A revoke the session cannot run as its grantor is named before anything runs.
    TGrantorAccess access;
    access.Current = "me";
    access.Settable = {"g2"};
    EXPECT_EQ(GrantorRefusals({{K::Revoke, own, false}, {K::Revoke, fromG2, false}, {K::Grant, granted, false}}, access, "s.t"),
              QStringList{"s.t: 「u1」の SELECT 権限は own が付与したものです。own として実行できないため、取り消せません。"});
}

TEST_F(GrantModel, PublicStaysTheKeywordUnderTheLowerCaseNameOption)
{
    TkdOption::Global().UseLowerName = true;
    EXPECT_EQ(GranteeText("public"), "PUBLIC");
    EXPECT_EQ(GranteeText("u1"), "\"u1\"");
    EXPECT_EQ(GranteeText("Public"), "\"Public\"") << "a role of that spelling is a role";
}

} // namespace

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
    QStringList rows;
    for (const TGrantListRow &r : GrantRows(targets))
        rows << QStringLiteral("%1|%2|%3|%4").arg(r.Grantee, GrantLines()[r.Line].Keyword, r.GrantOption ? "YES" : "NO").arg(r.Target);
    EXPECT_EQ(rows, QStringList({
                        "own|DELETE|NO|0", "own|INSERT|NO|0", "own|REFERENCES|NO|0", "own|SELECT|NO|0", "own|TRIGGER|NO|0",
                        "own|TRUNCATE|NO|0", "own|UPDATE|NO|0",
                        "own|EXECUTE|NO|1", "public|EXECUTE|NO|1",
                        "own|SELECT|NO|2", "own|UPDATE|NO|2", "own|USAGE|NO|2", "Mixed Case|SELECT|YES|2", "public|USAGE|NO|2",
                        "own|USAGE|NO|3", "public|USAGE|NO|3",
                    }));
    // an object not found (dropped meanwhile) adds no row and enables no line
    QList<TGrantTarget> gone = {Target(45, "s", "t", "own", {}, true)};
    gone[0].Found = false;
    EXPECT_TRUE(GrantRows(gone).isEmpty());
    EXPECT_EQ(GrantLinesEnabled(gone), (std::array<bool, kGrantLineCount>{}));
}

TEST_F(GrantModel, StatementsOfAChangedLine)
{
    const TGrantTarget table = Target(45, "Sales", "order.items", "own", {});
    const TGrantTarget func = Function("f", "integer, \"My Type\"", {});
    TGrantTarget proc = Function("p", "", {});
    proc.Class = QStringLiteral("PROCEDURE");
    const TGrantTarget seq = Target(58, "s", "q", "own", {});
    struct Case {
        const TGrantTarget *T;
        int Line;
        TGrantLineState State;
        QString Grantee;
        QStringList Expected;
    };
    const QString tableText = QStringLiteral("TABLE \"Sales\".\"order.items\"");
    const Case cases[] = {
        {&table, 4, {Qt::Checked, Qt::Checked}, "u1",
         {"REVOKE SELECT ON " + tableText + " FROM u1", "GRANT SELECT ON " + tableText + " TO u1 WITH GRANT OPTION"}},
        {&table, 4, {Qt::Checked, Qt::Unchecked}, "u1",
         {"REVOKE SELECT ON " + tableText + " FROM u1", "GRANT SELECT ON " + tableText + " TO u1"}},
        // a grant option some objects hold and the user left alone is kept: GRANT alone
        {&table, 4, {Qt::Checked, Qt::PartiallyChecked}, "u1", {"GRANT SELECT ON " + tableText + " TO u1"}},
        {&table, 0, {Qt::Unchecked, Qt::Unchecked}, "Role \"x\"", {"REVOKE DELETE ON " + tableText + " FROM \"Role \"\"x\"\"\""}},
        {&table, 1, {Qt::Checked, Qt::Unchecked}, "u1", {}},
        {&func, 1, {Qt::Checked, Qt::Unchecked}, "public",
         {"REVOKE EXECUTE ON FUNCTION s.f(integer, \"My Type\") FROM PUBLIC", "GRANT EXECUTE ON FUNCTION s.f(integer, \"My Type\") TO PUBLIC"}},
        {&proc, 1, {Qt::Unchecked, Qt::Unchecked}, "u1", {"REVOKE EXECUTE ON PROCEDURE s.p() FROM u1"}},
        {&seq, 8, {Qt::Checked, Qt::Unchecked}, "ユーザー",
         {"REVOKE USAGE ON SEQUENCE s.q FROM ユーザー", "GRANT USAGE ON SEQUENCE s.q TO ユーザー"}},
        {&seq, 0, {Qt::Checked, Qt::Unchecked}, "u1", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GrantLineStatements(*c.T, c.Line, c.State, c.Grantee), c.Expected) << c.T->Item.Name.toStdString() << ' ' << c.Line;

    TGrantListRow row{"u1", 7, false, 0};
    EXPECT_EQ(GrantRevokeStatement(table, row, true), "REVOKE UPDATE ON " + tableText + " FROM u1 CASCADE");
    EXPECT_EQ(GrantDisplayName(table), "Sales.order.items") << "shown unquoted";
}

TEST_F(GrantModel, PublicStaysTheKeywordUnderTheLowerCaseNameOption)
{
    TkdOption::Global().UseLowerName = true;
    EXPECT_EQ(GranteeText("public"), "PUBLIC");
    EXPECT_EQ(GranteeText("u1"), "\"u1\"");
    EXPECT_EQ(GranteeText("Public"), "\"Public\"") << "a role of that spelling is a role";
}

} // namespace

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

// What a re-created text names of others goes to the gate with whether it writes the name alone
// anywhere (read through the session's search path) or only after its schema; a name that
// qualifies another (a table before its column, a schema before its object) is no bare use, nor
// is a name inside a comment. Names inside string literals are read as SQL (nextval('seq')).
TEST(FollowedTable, ANameWrittenWithoutItsSchemaIsMarkedForTheSearchPathCheck)
{
    TkdNamedObjects named;
    auto add = [&](int Code, quint32 Oid, const char *Name) {
        TkdFollowedTable o;
        o.Table = TkdCatalogObject{Code, Oid, QStringLiteral("public"), QString::fromUtf8(Name), QString(), QString()};
        named.Objects << o;
    };
    add(45, 1, "srlog");
    add(51, 2, "snorm");
    add(55, 3, "dom");
    add(45, 4, "seq");
    const struct {
        const char *Sql;
        const char *Written; // name:bare(1) or qualified(0), in the order of the objects
    } cases[] = {
        {"INSERT INTO public.srlog (x) VALUES (public.snorm(new.v)::public.dom)", "srlog:0,snorm:0,dom:0"},
        {"INSERT INTO srlog (x) VALUES (new.x)", "srlog:1"},
        {"SELECT srlog.x FROM public.srlog", "srlog:0"},
        {"SELECT srlog.x FROM srlog", "srlog:1"},
        {"CREATE UNIQUE INDEX i ON public.t USING btree (snorm(v))", "snorm:1"},
        {"CHECK ((v)::dom IS NOT NULL) -- public.srlog", "dom:1"},
        {"DEFAULT nextval('public.seq'::regclass)", "seq:0"},
        {"DEFAULT nextval('seq'::regclass)", "seq:1"},
        {"SELECT public . srlog.x, \"snorm\"(v) FROM public /* here */ . srlog", "srlog:0,snorm:1"},
        {"SELECT 1", ""},
    };
    for (const auto &c : cases) {
        QStringList written;
        for (const TkdFollowedTable &o : named.WrittenIn(QString::fromUtf8(c.Sql)))
            written << o.Table.Name + QLatin1Char(':') + QLatin1Char(o.Table.Bare ? '1' : '0');
        EXPECT_EQ(written.join(QLatin1Char(',')), QString::fromUtf8(c.Written)) << c.Sql;
    }
}

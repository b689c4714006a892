// Object comparison without a server: the listing statement's kinds and schema conditions,
// pairing by kind, name, arguments, relation and (for all schemas) schema, the compared text of
// views, types, functions and rules, argument type names and clipboard fields.
#include "transfer/compare_objects.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

TCompareObject Obj(const char *kind, const char *name, const char *schema = "a", const char *param = "",
                   const char *table = "")
{
    TCompareObject o;
    o.Kind = QString::fromUtf8(kind);
    o.Name = QString::fromUtf8(name);
    o.Schema = QString::fromUtf8(schema);
    o.Param = QString::fromUtf8(param);
    o.Table = QString::fromUtf8(table);
    return o;
}

} // namespace

TEST(CompareObjects, TheListingStatementHoldsTheChosenKinds)
{
    const QString all = CompareObjectSQL({}, QStringLiteral("a"));
    EXPECT_EQ(all.count(QStringLiteral("UNION ALL")), 7);
    EXPECT_TRUE(all.endsWith(QStringLiteral("ORDER BY 4, 2, 3")));
    EXPECT_TRUE(all.contains(QStringLiteral("C.relkind IN ('i', 'I')")));
    EXPECT_TRUE(all.contains(QStringLiteral("NOT TrgInf.tgisinternal")));
    EXPECT_TRUE(all.contains(QStringLiteral("r.rulename <> '_RETURN'")));
    const QString views = CompareObjectSQL({47}, QStringLiteral("o'brien"));
    EXPECT_FALSE(views.contains(QStringLiteral("UNION ALL")));
    EXPECT_TRUE(views.contains(QStringLiteral("TblNsp.nspname = 'o''brien'")));
    // Every schema of the user's, not the system's catalog.
    const QString every = CompareObjectSQL({52}, AllSchemasText());
    EXPECT_TRUE(every.contains(QStringLiteral("NOT IN ('pg_catalog', 'information_schema', 'pg_toast')")));
    // Temporary schemas of every session are left out too.
    EXPECT_TRUE(every.contains(QStringLiteral("NOT (COALESCE(Nms.nspname, '') LIKE E'pg\\\\_temp\\\\_%')"))) << every.toStdString();
    EXPECT_TRUE(every.contains(QStringLiteral("NOT (COALESCE(Nms.nspname, '') LIKE E'pg\\\\_toast\\\\_temp\\\\_%')")));
    EXPECT_FALSE(CompareObjectSQL({52}, QStringLiteral("a")).contains(QStringLiteral("temp")));
}

TEST(CompareObjects, PairsByKindNameArgumentsRelationAndSchema)
{
    const QList<TCompareObject> one = {Obj("TABLE", "t"), Obj("FUNCTION", "f", "a", "int4"), Obj("TRIGGER", "tr", "a", "", "t1"),
                                       Obj("TRIGGER", "tr", "a", "", "t2"), Obj("VIEW", "v", "a")};
    const QList<TCompareObject> two = {Obj("TABLE", "t", "b"), Obj("FUNCTION", "f", "b", "text"),
                                       Obj("TRIGGER", "tr", "b", "", "t2"), Obj("INDEX", "v", "b")};
    const TComparePairing p = PairObjects(one, two, false);
    EXPECT_EQ(p.Pairs, (QList<QPair<int, int>>{{3, 2}, {0, 0}}));
    EXPECT_EQ(p.Only1, (QList<int>{4, 2, 1}));
    EXPECT_EQ(p.Only2, (QList<int>{3, 1}));
    // With all schemas the schema takes part.
    const TComparePairing q = PairObjects(one, two, true);
    EXPECT_TRUE(q.Pairs.isEmpty());
    // Two objects of one key pair with the last unpaired ones.
    const TComparePairing r = PairObjects({Obj("TABLE", "t"), Obj("TABLE", "t")}, {Obj("TABLE", "t"), Obj("TABLE", "t")}, false);
    EXPECT_EQ(r.Pairs, (QList<QPair<int, int>>{{1, 1}, {0, 0}}));
}

TEST(CompareObjects, TheComparedText)
{
    // Functions from after their name: parameter names, defaults and modes count.
    const QString f1 = QStringLiteral("CREATE OR REPLACE FUNCTION a.f(x integer DEFAULT 1)\nRETURNS integer");
    const QString f2 = QStringLiteral("CREATE FUNCTION f(x integer DEFAULT 1)\nRETURNS integer");
    const QString f3 = QStringLiteral("CREATE FUNCTION f(y integer DEFAULT 1)\nRETURNS integer");
    EXPECT_EQ(CompareText(52, QStringLiteral("a"), QStringLiteral("f"), f1), CompareText(52, QStringLiteral("b"), QStringLiteral("f"), f2));
    EXPECT_NE(CompareText(52, QStringLiteral("a"), QStringLiteral("f"), f2), CompareText(52, QStringLiteral("a"), QStringLiteral("f"), f3));
    // The name bare on the CREATE line and quoted on the owner line: the text starts at the
    // CREATE line's name, so the bodies count (it used to start after the owner line's).
    auto routine = [](const char *body) {
        return QStringLiteral("CREATE OR REPLACE FUNCTION f10(a integer)\n RETURNS integer\n LANGUAGE sql\nAS $function$")
               + QLatin1String(body) + QStringLiteral("$function$\n;\nALTER FUNCTION \"f10\"(a integer) OWNER TO u;");
    };
    const QString plain = CompareText(52, QStringLiteral("a"), QStringLiteral("f10"), routine("SELECT a"));
    EXPECT_TRUE(plain.startsWith(QStringLiteral("(a integer)\n RETURNS integer"))) << plain.toStdString();
    EXPECT_NE(plain, CompareText(52, QStringLiteral("b"), QStringLiteral("f10"), routine("SELECT a + 1")));
    // The other way round: quoted on the CREATE line, bare later.
    EXPECT_EQ(CompareText(55, QStringLiteral("a"), QStringLiteral("My Type"),
                          QStringLiteral("CREATE TYPE \"My Type\" AS (x int);\nCOMMENT ON TYPE My Type IS 'x';")),
              QStringLiteral(" AS (x int);\nCOMMENT ON TYPE My Type IS 'x';"));
    // A view whose name holds "as" is cut after its name, not inside it.
    const QString v1 = QStringLiteral("CREATE VIEW last_orders AS\nSELECT 1;");
    const QString v2 = QStringLiteral("CREATE OR REPLACE VIEW last_orders AS\nSELECT 2;");
    EXPECT_EQ(CompareText(47, QStringLiteral("a"), QStringLiteral("last_orders"), v1), QStringLiteral(" AS\nSELECT 1;"));
    EXPECT_NE(CompareText(47, QStringLiteral("a"), QStringLiteral("last_orders"), v1),
              CompareText(47, QStringLiteral("a"), QStringLiteral("last_orders"), v2));
    // Quoted names are found as the scripts write them.
    EXPECT_EQ(CompareText(55, QStringLiteral("a"), QStringLiteral("My Type"), QStringLiteral("CREATE TYPE \"My Type\" AS (x int);")),
              QStringLiteral(" AS (x int);"));
    // Rules: the whole text with the schema prefix taken out; names that merely hold it stay.
    const QString r1 = QStringLiteral("CREATE RULE r AS ON INSERT TO a.t DO INSTEAD NOTHING; -- a.t2 and data.t");
    const QString r2 = QStringLiteral("CREATE RULE r AS ON INSERT TO b.t DO INSTEAD NOTHING; -- b.t2 and data.t");
    EXPECT_EQ(CompareText(127, QStringLiteral("a"), QStringLiteral("r"), r1), CompareText(127, QStringLiteral("b"), QStringLiteral("r"), r2));
    EXPECT_TRUE(CompareText(127, QStringLiteral("a"), QStringLiteral("r"), r1).contains(QStringLiteral("data.t")));
    // Every kind: the own schema's prefix goes, in the body and in the owner, comment and
    // privilege statements after it, so that twin schemas compare equal.
    const QString t1 = QStringLiteral("CREATE TABLE a.t (x int);\nALTER TABLE a.t OWNER TO u;\nCOMMENT ON TABLE \"a\".t IS 'a.t';");
    const QString t2 = QStringLiteral("CREATE TABLE b.t (x int);\nALTER TABLE b.t OWNER TO u;\nCOMMENT ON TABLE \"b\".t IS 'a.t';");
    EXPECT_EQ(CompareText(45, QStringLiteral("a"), QStringLiteral("t"), t1), CompareText(45, QStringLiteral("b"), QStringLiteral("t"), t2));
    const QString w1 = QStringLiteral("CREATE VIEW a.v AS\nSELECT id FROM a.same;\nALTER VIEW a.v OWNER TO u;");
    const QString w2 = QStringLiteral("CREATE VIEW b.v AS\nSELECT id FROM b.same;\nALTER VIEW b.v OWNER TO u;");
    EXPECT_EQ(CompareText(47, QStringLiteral("a"), QStringLiteral("v"), w1), CompareText(47, QStringLiteral("b"), QStringLiteral("v"), w2));
    // Another schema's names stay: a view over b.same in schema a differs from one over a.same.
    EXPECT_NE(CompareText(47, QStringLiteral("a"), QStringLiteral("v"), QStringLiteral("CREATE VIEW a.v AS\nSELECT id FROM b.same;")),
              CompareText(47, QStringLiteral("b"), QStringLiteral("v"), w2.section(QLatin1Char('\n'), 0, 1)));
}

// A pair is the same when its scripts are equal as written or once each side's own schema is
// taken out. An alias spelled like side 1's schema is taken out of side 1's text only: the
// scripts written alike are still the same (they were "内容不一致").
TEST(CompareObjects, SameScriptsAsWrittenOrWithoutTheirOwnSchema)
{
    auto routine = [](const char *body) {
        return QStringLiteral("CREATE OR REPLACE FUNCTION g(x integer)\n RETURNS integer\n LANGUAGE sql\nAS $function$")
               + QLatin1String(body) + QStringLiteral("$function$\n;");
    };
    const QString aliased = routine("SELECT a.v FROM (SELECT x AS v) AS a");
    EXPECT_NE(CompareText(52, QStringLiteral("a"), QStringLiteral("g"), aliased), CompareText(52, QStringLiteral("b"), QStringLiteral("g"), aliased));
    const struct {
        const char *what;
        QString one, two;
        bool same;
    } cases[] = {
        {"written alike, an alias spelled like schema a", aliased, aliased, true},
        {"twins, each over its own schema", routine("SELECT x FROM a.t"), routine("SELECT x FROM b.t"), true},
        {"bodies that differ", routine("SELECT x"), routine("SELECT x + 1"), false},
        {"written alike but for the body", aliased, routine("SELECT a.v FROM (SELECT x + 1 AS v) AS a"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SameScripts(52, QStringLiteral("a"), QStringLiteral("g"), c.one, QStringLiteral("b"), QStringLiteral("g"), c.two), c.same)
            << c.what;
}

TEST(CompareObjects, ArgumentNamesAndClipboardFields)
{
    const QHash<quint32, QString> types{{23, QStringLiteral("int4")}, {25, QStringLiteral("text")}};
    EXPECT_EQ(ArgumentTypeNames(QStringLiteral("23\r\n25"), types), QStringLiteral("int4,text"));
    EXPECT_EQ(ArgumentTypeNames(QString(), types), QString());
    EXPECT_EQ(ArgumentTypeNames(QStringLiteral("999\r\n25"), types), QStringLiteral("text"));
    EXPECT_EQ(QuoteCopyField(QStringLiteral("int4,text"), QLatin1Char(',')), QStringLiteral("\"int4,text\""));
    EXPECT_EQ(QuoteCopyField(QStringLiteral("int4,text"), QLatin1Char('\t')), QStringLiteral("int4,text"));
    EXPECT_EQ(QuoteCopyField(QStringLiteral("a\"b"), QLatin1Char('\t')), QStringLiteral("\"a\"\"b\""));
    EXPECT_EQ(CompareOutcomeText(TCompareOutcome::NotComparable), QStringLiteral("比較できません"));
}

// Functions are paired by their argument types as the server identifies them: a type of the
// function's own schema by its name (so the functions of two schemas compared pair), every other
// type with its schema, so hh(mn.line) and hh(pg_catalog.line) are two functions on each side,
// each paired with its own twin whatever the order of their OIDs. Before, both were "hh(line)"
// and paired in OID order: re-creating one made both pairs differ.
TEST(CompareObjects, RoutinesPairByTheirArgumentTypesAsTheServerIdentifiesThem)
{
    const QString json = QStringLiteral(R"({"628":["pg_catalog","line"],"90001":["mn","line"],"23":["pg_catalog","int4"],)"
                                        R"("25":["pg_catalog","text"],"90002":["other","My Type"]})");
    const QHash<quint32, QString> mn = ArgumentTypeTexts(json, QStringLiteral("mn"));
    EXPECT_EQ(ArgumentTypeNames(QStringLiteral("90001"), mn), QStringLiteral("line"));
    EXPECT_EQ(ArgumentTypeNames(QStringLiteral("628"), mn), QStringLiteral("pg_catalog.line"));
    EXPECT_EQ(ArgumentTypeNames(QStringLiteral("23\r\n25\r\n90002"), mn), QStringLiteral("integer,pg_catalog.text,other.\"My Type\""));
    // The same types seen from the schema "other": its own type by name, mn's with its schema.
    const QHash<quint32, QString> other = ArgumentTypeTexts(json, QStringLiteral("other"));
    EXPECT_EQ(ArgumentTypeNames(QStringLiteral("90001\r\n90002"), other), QStringLiteral("mn.line,\"My Type\""));

    auto fn = [](const QString &Schema, const QString &Param, qint64 Oid) {
        TCompareObject o;
        o.Kind = QStringLiteral("FUNCTION");
        o.Name = QStringLiteral("hh");
        o.Schema = Schema;
        o.Param = Param;
        o.OID = Oid;
        return o;
    };
    // Side 2 made the two in the other order (its OIDs reversed).
    const QList<TCompareObject> one{fn(QStringLiteral("mn"), QStringLiteral("line"), 10), fn(QStringLiteral("mn"), QStringLiteral("pg_catalog.line"), 11)};
    const QList<TCompareObject> two{fn(QStringLiteral("mn2"), QStringLiteral("pg_catalog.line"), 20), fn(QStringLiteral("mn2"), QStringLiteral("line"), 21)};
    const TComparePairing p = PairObjects(one, two, false);
    EXPECT_TRUE(p.Only1.isEmpty());
    EXPECT_TRUE(p.Only2.isEmpty());
    ASSERT_EQ(p.Pairs.size(), 2);
    for (const auto &[i, j] : p.Pairs)
        EXPECT_EQ(one.at(i).Param, two.at(j).Param);
}

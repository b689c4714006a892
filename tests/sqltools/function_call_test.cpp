// The function runner's call statement and output without a server: empty values, defaults,
// OUT and TABLE arguments, VARIADIC, arrays with quotes, composite arguments, the schema
// prefix, the casts to the declared types, procedures, and the output's paths and values.
#include "core/kdsub_options.h"
#include "sqltools/function_call.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

TFuncCallNode Arg(const char *name, char mode = 'i', const char *type = "int4")
{
    TFuncCallNode n;
    n.Name = QString::fromUtf8(name);
    n.Mode = mode;
    n.TypeName = QString::fromUtf8(type);
    return n;
}

TFuncSignature Sig(QList<TFuncCallNode> args, const char *schema = "s", const char *name = "f")
{
    TFuncSignature s;
    s.Schema = QString::fromUtf8(schema);
    s.Name = QString::fromUtf8(name);
    s.Found = true;
    s.Result.Name = QStringLiteral("RESULT");
    s.Result.IsResult = true;
    s.Args = std::move(args);
    return s;
}

class FunctionCallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FLower = TkdOption::Global().UseLowerName;
        TkdOption::Global().UseLowerName = false;
    }
    void TearDown() override { TkdOption::Global().UseLowerName = FLower; }
    // The argument list of the call.
    static QString Args(const TFuncSignature &s)
    {
        const QString sql = FunctionCallSQL(s, 150000);
        const qsizetype open = sql.indexOf(s.Name + u'(');
        return sql.mid(open + s.Name.size() + 1, sql.size() - open - s.Name.size() - 2);
    }
    bool FLower = true;
};

TEST_F(FunctionCallTest, ValuesNeverMoveToAnotherArgument)
{
    struct Case {
        const char *name;
        QList<TFuncCallNode> args;
        QStringList values;
        QString expected;
    };
    auto withDefault = [](TFuncCallNode n) {
        n.HasDefault = true;
        return n;
    };
    TFuncCallNode arr = Arg("a", 'i', "text");
    arr.IsArray = true;
    TFuncCallNode var = Arg("v", 'v', "int4");
    var.IsArray = true;
    // Every value is cast to its argument's declared type; a pseudo-type takes no cast.
    auto cast = [](TFuncCallNode n, const char *type) {
        n.CastType = QString::fromUtf8(type);
        return n;
    };
    const Case cases[] = {
        {"no arguments", {}, {}, QString()},
        {"first empty is NULL", {Arg("a"), Arg("b")}, {"", "2"}, QStringLiteral("NULL, 2")},
        {"last empty is NULL", {Arg("a"), Arg("b")}, {"1", ""}, QStringLiteral("1, NULL")},
        {"blank is empty", {Arg("a")}, {" \t"}, QStringLiteral("NULL")},
        {"trailing defaults left out", {Arg("a"), withDefault(Arg("b")), withDefault(Arg("c"))}, {"1", "", ""},
         QStringLiteral("1")},
        {"a default before a value is NULL", {Arg("a"), withDefault(Arg("b")), withDefault(Arg("c"))}, {"1", "", "3"},
         QStringLiteral("1, NULL, 3")},
        {"OUT and TABLE are not passed", {Arg("a"), Arg("o", 'o'), Arg("io", 'b'), Arg("t", 't')}, {"1", "x", "2", "y"},
         QStringLiteral("1, 2")},
        {"VARIADIC", {Arg("a"), var}, {"1", "2,3"}, QStringLiteral("1, VARIADIC '{2,3}'")},
        {"array with quotes", {arr}, {"it's,\"b c\""}, QStringLiteral("'{it''s,\"b c\"}'")},
        {"values as typed", {Arg("a", 'i', "text"), Arg("b", 'i', "date")}, {"'x'", "current_date"},
         QStringLiteral("'x', current_date")},
        {"cast to the declared types", {cast(Arg("a"), "pg_catalog.int8"), cast(Arg("b"), "pg_catalog.int4")}, {"5", ""},
         QStringLiteral("(5)::pg_catalog.int8, NULL::pg_catalog.int4")},
        {"an expression is cast whole", {cast(Arg("a"), "pg_catalog.int8")}, {"1 + 2"}, QStringLiteral("(1 + 2)::pg_catalog.int8")},
        {"array and VARIADIC cast", {cast(arr, "pg_catalog._text"), cast(var, "pg_catalog._int4")}, {"a", "1,NULL"},
         QStringLiteral("'{a}'::pg_catalog._text, VARIADIC '{1,NULL}'::pg_catalog._int4")},
        {"OUT of a function is not cast in", {cast(Arg("a"), "s.\"my type\""), cast(Arg("o", 'o'), "pg_catalog.text")}, {"'x'", ""},
         QStringLiteral("('x')::s.\"my type\"")},
    };
    for (const Case &c : cases) {
        TFuncSignature s = Sig(c.args);
        for (int i = 0; i < c.values.size(); ++i)
            s.Args[i].Value = c.values.at(i);
        EXPECT_EQ(Args(s), c.expected) << c.name;
    }
}

TEST_F(FunctionCallTest, CompositeArgumentsAreRows)
{
    TFuncCallNode addr = Arg("addr", 'i', "address");
    addr.IsComposite = true;
    addr.Children = {Arg("zip", 'i', "text"), Arg("city", 'i', "text")};
    TFuncSignature s = Sig({addr, Arg("n")});
    s.Args[0].Children[0].Value = QStringLiteral("'100'");
    s.Args[1].Value = QStringLiteral("5");
    EXPECT_EQ(Args(s), QStringLiteral("ROW('100', NULL), 5"));
    s.Args[0].Children[0].Value.clear();
    EXPECT_EQ(Args(s), QStringLiteral("NULL, 5"));
    // One attribute is a row too, not a value in parentheses.
    s.Args[0].Children = {Arg("only")};
    s.Args[0].Children[0].Value = QStringLiteral("1");
    EXPECT_EQ(Args(s), QStringLiteral("ROW(1), 5"));
    // Cast as the composite type: the row, or NULL of it.
    s.Args[0].CastType = QStringLiteral("s.address");
    EXPECT_EQ(Args(s), QStringLiteral("ROW(1)::s.address, 5"));
    s.Args[0].Children[0].Value.clear();
    EXPECT_EQ(Args(s), QStringLiteral("NULL::s.address, 5"));

    s.Args[0].Children = {Arg("zip"), Arg("city")};
    s.Args[0].Children[0].Value = QStringLiteral("1");
    s.Args[1].Name.clear();
    const QStringList out = FunctionOutputLines(s, QStringLiteral("7\t8"));
    EXPECT_EQ(out, (QStringList{"【 実行後パラメータ値 】", "RESULT : 7\t8", "addr.zip : 1", "addr.city : ", "(i) : 5"}));
}

TEST_F(FunctionCallTest, StatementFormsAndNames)
{
    // The schema is always written: a routine of the same name earlier on the search path
    // (pg_catalog's upper) is never called instead.
    TFuncSignature s = Sig({Arg("a")}, "Other Schema", "MyFunc");
    s.Args[0].Value = QStringLiteral("1");
    EXPECT_EQ(FunctionCallSQL(s, 150000), QStringLiteral("SELECT * \r\n  FROM \"Other Schema\".\"MyFunc\"(1)"));
    s.Schema = QStringLiteral("s");
    EXPECT_EQ(FunctionCallSQL(s, 150000), QStringLiteral("SELECT * \r\n  FROM s.\"MyFunc\"(1)"));
    // An array result comes back as the server writes it: NULL elements and shape kept.
    s.Result.IsArray = true;
    EXPECT_EQ(FunctionCallSQL(s, 150000), QStringLiteral("SELECT * \r\n  FROM s.\"MyFunc\"(1)"));
    // A procedure is called; its OUT arguments are passed as NULL of their type from version
    // 14 on.
    TFuncSignature p = Sig({Arg("a"), Arg("o", 'o'), Arg("io", 'b')}, "s", "proc");
    p.IsProcedure = true;
    p.Args[0].Value = QStringLiteral("1");
    p.Args[2].Value = QStringLiteral("2");
    EXPECT_EQ(FunctionCallSQL(p, 150000), QStringLiteral("CALL s.proc(1, NULL, 2)"));
    EXPECT_EQ(FunctionCallSQL(p, 130000), QStringLiteral("CALL s.proc(1, 2)"));
    p.Args[1].CastType = QStringLiteral("pg_catalog.int4");
    EXPECT_EQ(FunctionCallSQL(p, 150000), QStringLiteral("CALL s.proc(1, NULL::pg_catalog.int4, 2)"));
}

// The lines of the arguments the call gives back show what it returned: each OUT, IN/OUT and
// TABLE argument its column, a single one the whole result; input arguments, and all after
// a failed call, the value typed.
TEST_F(FunctionCallTest, OutputArgumentsShowWhatTheCallReturned)
{
    TFuncSignature s = Sig({Arg("a"), Arg("b", 'b'), Arg("c", 'o')});
    s.Args[0].Value = QStringLiteral("1");
    s.Args[1].Value = QStringLiteral("21");
    s.Args[2].Value = QStringLiteral("typed");
    struct Case {
        const char *name;
        std::optional<QStringList> columns;
        QStringList lines;
    };
    const Case cases[] = {
        {"two columns", QStringList{"42", "x"}, {"a : 1", "b : 42", "c : x"}},
        {"no row", QStringList{}, {"a : 1", "b : ", "c : "}},
        {"failed", std::nullopt, {"a : 1", "b : 21", "c : typed"}},
        {"other shape", QStringList{"1", "2", "3"}, {"a : 1", "b : 21", "c : typed"}},
    };
    for (const Case &c : cases) {
        const QStringList out = FunctionOutputLines(s, QStringLiteral("r"), c.columns);
        EXPECT_EQ(out.mid(2), c.lines) << c.name;
    }
    // A single output argument: the whole result (a composite expands to several columns).
    TFuncSignature one = Sig({Arg("a"), Arg("r", 'o')});
    EXPECT_EQ(FunctionOutputLines(one, QStringLiteral("1\t2"), QStringList{"1", "2"}).last(), QStringLiteral("r : 1\t2"));
}

} // namespace

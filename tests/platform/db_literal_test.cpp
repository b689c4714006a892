// The reader and writer of array and row literals: what they read from the forms the server
// writes and accepts, what they refuse, and that writing gives the server's own text back.
#include <gtest/gtest.h>

#include "platform/db/dbliteral.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace {

using db::LiteralNode;
using Kind = LiteralNode::Kind;

// S, N, A and R build the expected trees by hand, so what the reader returns is compared with
// something it had no part in making.
LiteralNode S(const QString &AText) { return LiteralNode::scalar(AText); }
LiteralNode N() { return LiteralNode::null(); }
// ALower goes on the outermost node only, one number per dimension: [0:1][1:2]={{1,2},{3,4}} is
// A({...}, {0, 1}) and its inner arrays carry no bounds. Left empty, it stands for bounds that all
// start at 1.
LiteralNode A(std::vector<LiteralNode> AItems, std::vector<int> ALower = {})
{
    LiteralNode n;
    n.kind = Kind::Array;
    n.items = std::move(AItems);
    n.lowerBounds = std::move(ALower);
    return n;
}
LiteralNode R(std::vector<LiteralNode> AItems)
{
    LiteralNode n;
    n.kind = Kind::Row;
    n.items = std::move(AItems);
    return n;
}

// Text of a node for failure messages.
std::string Show(const std::optional<LiteralNode> &ANode)
{
    // A refused text is an empty optional, which must not be dereferenced below.
    if (!ANode)
        return "(nothing)";
    // The lambda calls itself for nested items, so it needs a named std::function with its type
    // written out; auto would not do here.
    std::function<QString(const LiteralNode &)> show = [&](const LiteralNode &n) -> QString {
        switch (n.kind) {
        case Kind::Null: return QStringLiteral("NULL");
        case Kind::Scalar: return QLatin1Char('\'') + n.text + QLatin1Char('\'');
        // Arrays and rows share this branch and differ only in the letter before the bracket.
        // Lower bounds are not printed, so two arrays that differ in their bounds alone look the
        // same in a failure message.
        default: {
            QStringList parts;
            for (const LiteralNode &i : n.items)
                parts << show(i);
            return (n.kind == Kind::Array ? QStringLiteral("A[") : QStringLiteral("R[")) + parts.join(u',') + u']';
        }
        }
    };
    return show(*ANode).toStdString();
}

struct ArrayCase {
    const char *what;
    QString text;
    QChar delimiter;
    // std::nullopt means the reader must refuse the whole text, not return the part it could read.
    std::optional<LiteralNode> want;
};

TEST(LiteralReader, ArrayLiterals)
{
    // The raw strings use ~ as their own delimiter because the literals themselves contain )" as
    // in "(1,a)", which would end a plain R"(...)" early.
    const ArrayCase cases[] = {
        {"empty", "{}", u',', A({})},
        {"numbers", "{1,2,3}", u',', A({S("1"), S("2"), S("3")})},
        {"NULL in any letter case; quoted it is a text", "{NULL,null,\"NULL\"}", u',', A({N(), N(), S("NULL")})},
        {"blanks around elements are dropped", "{ a , b c ,\td }", u',', A({S("a"), S("b c"), S("d")})},
        {"quoted blanks stay", "{\"a b\",\" x \"}", u',', A({S("a b"), S(" x ")})},
        {"the empty text", "{\"\"}", u',', A({S("")})},
        {"delimiter, braces, quote and backslash in quotes", R"~({"a,b","{c}","q\"d","back\\slash"})~", u',',
         A({S("a,b"), S("{c}"), S("q\"d"), S("back\\slash")})},
        {"backslash outside quotes", R"~({a\,b,c\"d})~", u',', A({S("a,b"), S("c\"d")})},
        {"an escaped trailing blank stays", R"~({a\ ,b})~", u',', A({S("a "), S("b")})},
        {"two dimensions", "{{1,2},{3,4}}", u',', A({A({S("1"), S("2")}), A({S("3"), S("4")})})},
        {"bounds of their own", "[2:3]={a,b}", u',', A({S("a"), S("b")}, {2})},
        {"bounds per dimension", "[0:1][1:2]={{1,2},{3,4}}", u',', A({A({S("1"), S("2")}), A({S("3"), S("4")})}, {0, 1})},
        {"bounds starting at 1 are not kept", "[1:2]={x,y}", u',', A({S("x"), S("y")})},
        {"box elements: ';' between them, commas inside", "{(1,1),(0,0);(3,3),(2,2)}", u';',
         A({S("(1,1),(0,0)"), S("(3,3),(2,2)")})},
        {"Japanese, an ideographic space is no blank", "{日本語,全角　空白}", u',', A({S("日本語"), S("全角　空白")})},
        {"rows as elements stay texts", R"~({"(1,a)","(2,\"b c\")"})~", u',', A({S("(1,a)"), S("(2,\"b c\")")})},
        {"no closing brace", "{1,2", u',', std::nullopt},
        {"an empty element", "{1,,2}", u',', std::nullopt},
        {"no braces", "1,2", u',', std::nullopt},
        {"an open quote", "{\"a}", u',', std::nullopt},
        {"text after the end", "{a}x", u',', std::nullopt},
        {"bounds without '='", "[2:3]{a}", u',', std::nullopt},
        {"a brace inside an element", "{a{b}", u',', std::nullopt},
    };
    for (const ArrayCase &c : cases) {
        const std::optional<LiteralNode> got = db::parseArrayLiteral(c.text, c.delimiter);
        // Both sides are optionals: two empty ones are equal, and a tree never equals an empty
        // one. One comparison therefore covers both the accepted and the refused texts.
        EXPECT_EQ(got, c.want) << c.what << ": " << Show(got);
        if (got && got->kind == Kind::Array)
            for (const LiteralNode &item : got->items)
                if (item.kind == Kind::Scalar) {
                    // QString's == takes a null string and an empty one as equal, so the
                    // comparison above cannot tell them apart. For {""} the element must be an
                    // empty text that is not null. Only the outermost elements are looked at.
                    EXPECT_FALSE(item.text.isNull()) << c.what << ": an element is a value, never a null text";
                }
    }
}

struct RowCase {
    const char *what;
    QString text;
    std::optional<LiteralNode> want;
};

TEST(LiteralReader, RowLiterals)
{
    // Rows follow other rules than arrays: nothing between the commas is NULL where an array
    // refuses it, and blanks outside quotes are kept. One comma makes two attributes, so (,) is
    // two NULLs.
    const RowCase cases[] = {
        {"plain", "(1,abc)", R({S("1"), S("abc")})},
        {"empty attributes are NULL", "(,)", R({N(), N()})},
        {"\"\" is the empty text", "(\"\",x)", R({S(""), S("x")})},
        {"doubled quotes and backslashes", R"~(("a ""q"" b","c\\d"))~", R({S("a \"q\" b"), S("c\\d")})},
        {"a backslash-escaped quote", R"~(("a\"b"))~", R({S("a\"b")})},
        {"blanks are part of the value", "( a ,b)", R({S(" a "), S("b")})},
        {"() is one NULL attribute", "()", R({N()})},
        {"a row inside", R"~(("(1,2)",3))~", R({S("(1,2)"), S("3")})},
        {"Japanese", "(東京,\"千代田 区\")", R({S("東京"), S("千代田 区")})},
        {"no closing parenthesis", "(1,2", std::nullopt},
        {"no opening parenthesis", "1,2)", std::nullopt},
        {"an open quote", "(\"a)", std::nullopt},
        {"text after the end", "(1)x", std::nullopt},
    };
    for (const RowCase &c : cases) {
        const std::optional<LiteralNode> got = db::parseRowLiteral(c.text);
        EXPECT_EQ(got, c.want) << c.what << ": " << Show(got);
    }
}

// Texts as the server writes them (array_out, record_out): read and written back they are the
// same text.
TEST(LiteralWriter, WritesTheServersTextBack)
{
    // Only texts already in the form the writer gives can stand here. A form such as { a , b }
    // also reads, but would come back as {a,b}.
    const QString arrays[] = {
        "{}",
        "{1,2,3}",
        "{NULL,\"NULL\",\"null\",x}",
        R"~({"a,b","{c}","q\"d","back\\slash"," blank ","",日本語,全角　空白})~",
        "{{1,2},{3,NULL}}",
        "[2:3]={a,b}",
        "[0:1][1:2]={{1,2},{3,4}}",
        R"~({"(1,a)","(2,\"b c\")",NULL})~",
        "{\"a\tb\",\"line\nbreak\"}",
    };
    for (const QString &text : arrays) {
        const std::optional<LiteralNode> node = db::parseArrayLiteral(text);
        // ASSERT rather than EXPECT, as the next line dereferences the node.
        ASSERT_TRUE(node) << text.toStdString();
        EXPECT_EQ(db::composeArrayLiteral(*node), text);
    }
    // The delimiter is not kept in the tree, so it has to be given both to the reader and to the
    // writer.
    EXPECT_EQ(db::composeArrayLiteral(*db::parseArrayLiteral(QStringLiteral("{(1,1),(0,0);(3,3),(2,2)}"), u';'), u';'),
              "{(1,1),(0,0);(3,3),(2,2)}");
    const QString rows[] = {
        "(1,abc)",
        "(,)",
        "(\"\",x)",
        R"~(("a ""q"" b","c\\d"))~",
        R"~(("(1,2)",3))~",
        "(東京,\"千代田 区\")",
        "()",
    };
    for (const QString &text : rows) {
        const std::optional<LiteralNode> node = db::parseRowLiteral(text);
        ASSERT_TRUE(node) << text.toStdString();
        EXPECT_EQ(db::composeRowLiteral(*node), text);
    }
}

TEST(LiteralWriter, QuotesWhatTheReaderWouldOtherwiseTakeApart)
{
    // Each value written as an element and an attribute reads back as itself.
    const QString values[] = {"", "NULL", "null", "a,b", "{x}", "q\"d", "b\\s", " lead", "trail ", "tab\t",
                              "(p)", "semi;colon", "日本語", "全角　空白", "plain"};
    for (const QString &v : values) {
        // The NULL after each value puts a delimiter behind it and checks that the two stay apart:
        // the text NULL has to be written {"NULL",NULL}, and in a row the empty text has to be
        // ("",).
        const QString array = db::composeArrayLiteral(A({S(v), N()}));
        EXPECT_EQ(db::parseArrayLiteral(array), A({S(v), N()})) << array.toStdString();
        const QString row = db::composeRowLiteral(R({S(v), N()}));
        EXPECT_EQ(db::parseRowLiteral(row), R({S(v), N()})) << row.toStdString();
    }
    // Bounds follow the length a value has now.
    EXPECT_EQ(db::composeArrayLiteral(A({S("a"), S("b"), S("c")}, {2})), "[2:4]={a,b,c}");
    // ";" separates box elements, so a comma inside one needs no quotes, a ";" does.
    EXPECT_EQ(db::composeArrayLiteral(A({S("(1,1),(0,0)"), S("x;y")}), u';'), "{(1,1),(0,0);\"x;y\"}");
}

TEST(LiteralWriter, AThousandElementsRoundTrip)
{
    std::vector<LiteralNode> items;
    // The test for 7 comes first, so 21 gives NULL although 3 divides it too. 3 gives a text with
    // a comma, quotes and braces, which needs quoting and escaping, and 1 gives the plain text 1.
    for (int i = 0; i < 1000; ++i)
        items.push_back(i % 7 == 0 ? N() : S(i % 3 == 0 ? QStringLiteral("値 %1, \"q\" {b}").arg(i) : QString::number(i)));
    const LiteralNode array = A(items);
    const QString text = db::composeArrayLiteral(array);
    EXPECT_EQ(db::parseArrayLiteral(text), array);
}

// Types all the way down: rows in arrays, arrays and rows in rows.
TEST(LiteralTyped, ReadsAndWritesPartsOfTheirTypes)
{
    // The kind is left at its default here, while the array and row shapes below set theirs.
    auto scalar = [](unsigned oid) {
        auto s = std::make_shared<db::TypeShape>();
        s->typeOid = oid;
        return std::shared_ptr<const db::TypeShape>(s);
    };
    auto array = [](std::shared_ptr<const db::TypeShape> element) {
        auto s = std::make_shared<db::TypeShape>();
        s->kind = db::TypeShape::Kind::Array;
        s->element = std::move(element);
        return std::shared_ptr<const db::TypeShape>(s);
    };
    // Filled in before it is shared: person's "home" attribute and the array shapes in the cases
    // below point to this same object.
    auto addr = std::make_shared<db::TypeShape>();
    addr->kind = db::TypeShape::Kind::Row;
    addr->attributes = {{"city", scalar(25)}, {"zip", scalar(25)}};
    auto person = std::make_shared<db::TypeShape>();
    person->kind = db::TypeShape::Kind::Row;
    person->attributes = {{"name", scalar(25)}, {"home", addr}, {"tags", array(scalar(25))}};

    struct Case {
        const char *what;
        QString text;
        std::shared_ptr<const db::TypeShape> shape;
        std::optional<LiteralNode> want;
    };
    // Each level adds its own quoting. The array {a,"b c"} inside a row becomes "{a,""b c""}",
    // with its quotes doubled, while a row inside an array has them escaped with backslashes. One
    // part that does not fit its shape, such as three attributes for the two of addr, refuses the
    // whole text.
    const Case cases[] = {
        {"a row inside a row and an array inside a row",
         R"~((山田,"(東京,100-0001)","{a,""b c""}"))~", person,
         R({S("山田"), R({S("東京"), S("100-0001")}), A({S("a"), S("b c")})})},
        {"NULL parts", "(,,)", person, R({N(), N(), N()})},
        {"rows as elements", R"~({"(x,1)",NULL,"(\"y z\",)"})~", array(addr),
         A({R({S("x"), S("1")}), N(), R({S("y z"), N()})})},
        {"a row with another number of attributes", "(a,b,c)", addr, std::nullopt},
        {"an element that is no row", "{x}", array(addr), std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<LiteralNode> got = db::parseTypedLiteral(c.text, *c.shape);
        EXPECT_EQ(got, c.want) << c.what << ": " << Show(got);
        // A refused text has no tree to write back. For the others the text must return exactly,
        // so the quoting of every level is checked too.
        if (got) {
            EXPECT_EQ(db::composeTypedLiteral(*got, *c.shape), c.text) << c.what;
        }
    }
}

} // namespace

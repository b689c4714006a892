/*
 * Checks the string work that puts a new schema or object name into an SQL template. A table of
 * cases runs RenameInTemplate over lists of lines and compares both the returned flag and the
 * lines; a second test does the same for a text with line breaks. The last test builds function
 * and type templates around hostile names, splits them with db::lexSql and looks for the name as
 * one token, so a name that breaks out of its quotes shows up as extra words.
 */
#include <gtest/gtest.h>

#include "core/kdsub_text.h"
#include "editors/name_template.h"
#include "editors/source_def.h"
#include "platform/db/dbsqllex.h"
#include "support/hostile_names.h"

namespace {

// One rename with its expected outcome. The names are given as they stand in SQL, quotes included,
// and what labels the case in a failure message. When changed is false, after repeats before.
struct RenameCase {
    const char *what;
    TTemplatePart part;
    QStringList before;
    QString oldQuoted;
    QString newQuoted;
    QStringList after;
    bool changed;
};

TEST(NameTemplate, RenamesOnlyTheWholeIdentifierOfTheFirstMatchingLine)
{
    // A call makes one replacement at most. With orders to o2, a first line holding only
    // orders_new is passed over because the word is longer, and the change lands on public.orders
    // in the second line. Quoted names must agree in case and blanks, while unquoted ones are
    // replaced ignoring case once their line is chosen.
    const QList<RenameCase> cases = {
        {"name in the view template", TTemplatePart::Name,
         {"CREATE VIEW public.orders AS", "SELECT"}, "orders", "orders_new",
         {"CREATE VIEW public.orders_new AS", "SELECT"}, true},
        {"longer name is not the old one", TTemplatePart::Name,
         {"CREATE VIEW public.orders_new AS", "SELECT * FROM public.orders"}, "orders", "o2",
         {"CREATE VIEW public.orders_new AS", "SELECT * FROM public.o2"}, true},
        {"schema inside a longer word is skipped", TTemplatePart::Schema,
         {"CREATE VIEW xpublic.v AS", "SELECT 1 FROM public.t"}, "public", "sales",
         {"CREATE VIEW xpublic.v AS", "SELECT 1 FROM sales.t"}, true},
        {"schema with an empty name (source template)", TTemplatePart::Name,
         {"CREATE FUNCTION public.()", "RETURNS void"}, "", "f",
         {"CREATE FUNCTION public.f()", "RETURNS void"}, true},
        {"quoted names", TTemplatePart::Name,
         {"CREATE VIEW \"販売\".\"注文\" AS"}, "\"注文\"", "\"注文一覧\"",
         {"CREATE VIEW \"販売\".\"注文一覧\" AS"}, true},
        {"a doubled quote continues the quoted name", TTemplatePart::Name,
         {"CREATE VIEW s.\"a\"\"b\" AS", "SELECT * FROM s.\"a\""}, "\"a\"", "\"c\"",
         {"CREATE VIEW s.\"a\"\"b\" AS", "SELECT * FROM s.\"c\""}, true},
        {"line found exactly, replaced ignoring case at its first occurrence", TTemplatePart::Schema,
         {"SELECT PUBLIC.x, public.y"}, "public", "hr",
         {"SELECT hr.x, public.y"}, true},
        {"a quoted name in another case is another name", TTemplatePart::Schema,
         {"SELECT \"La\".x, \"la\".y"}, "\"la\"", "hr",
         {"SELECT \"La\".x, hr.y"}, true},
        {"a quoted name with a blank is another name", TTemplatePart::Name,
         {"SELECT s.\"t \", s.\"T\", s.\"t\""}, "\"t\"", "u",
         {"SELECT s.\"t \", s.\"T\", s.u"}, true},
        {"names in comments and literals are no names", TTemplatePart::Name,
         {"-- copy of public.orders", "CREATE VIEW public.orders AS", "SELECT 'public.orders'"}, "orders", "o2",
         {"-- copy of public.orders", "CREATE VIEW public.o2 AS", "SELECT 'public.orders'"}, true},
        {"empty schema (template written before the schema box was filled)", TTemplatePart::Schema,
         {"CREATE FUNCTION .f()"}, "", "sales",
         {"CREATE FUNCTION sales.f()"}, true},
        {"a name with characters above U+007F is one word to the server", TTemplatePart::Name,
         {"CREATE VIEW s.注文（旧） AS", "SELECT * FROM s.注文"}, "注文", "受注",
         {"CREATE VIEW s.注文（旧） AS", "SELECT * FROM s.受注"}, true},
        {"no line holds it", TTemplatePart::Schema,
         {"CREATE VIEW sales.v AS"}, "public", "hr",
         {"CREATE VIEW sales.v AS"}, false},
    };
    for (const RenameCase &c : cases) {
        // The rename edits the list in place, so it gets a copy and the case table stays constant.
        QStringList lines = c.before;
        EXPECT_EQ(RenameInTemplate(lines, c.part, c.oldQuoted, c.newQuoted), c.changed) << c.what;
        EXPECT_EQ(lines, c.after) << c.what;
    }
}

TEST(NameTemplate, TextFormKeepsLineBreaks)
{
    // The text ends in a line break, so splitting and joining it again must not lose the empty
    // last piece.
    QString text = "CREATE VIEW public.orders AS\nSELECT\n";
    EXPECT_TRUE(RenameInTemplateText(text, TTemplatePart::Schema, "public", "sales"));
    EXPECT_EQ(text, QString("CREATE VIEW sales.orders AS\nSELECT\n"));
}

} // namespace

namespace {

// The words of Text outside quoted names, literals, bodies and comments.
QStringList BareWords(const QString &Text)
{
    QStringList words;
    // Upper case lets the caller look for a keyword in one spelling, however the name wrote it.
    for (const db::SqlToken &t : db::lexSql(Text))
        if (t.FKind == db::SqlTokenKind::Word)
            words << Text.mid(t.FStart, t.FLength).toUpper();
    return words;
}

} // namespace

// A new function's and type's template, and a template renamed to a name the user typed, hold
// a name that ends its token when written raw (a line break, "*/", "--", ";", a quote, "$$",
// a backslash) as one quoted name: the text never gains a statement of the name's.
TEST(NameTemplate, ANameThatEndsItsTokenWhenRawStaysOneNameInEveryTemplate)
{
    for (const QString &n : testdb::hostileNames(QStringLiteral("s.victim"))) {
        SCOPED_TRACE(n.toStdString());
        // The rename inserts the new name exactly as given, so it must be quoted first; the two
        // template functions take the raw name and quote it themselves.
        const QString quoted = QuoteIdentifier(n, false);
        QString function = FunctionTemplate(QStringLiteral("s"), QStringLiteral("f")).join(u'\n');
        // Stops here on failure, since the text would still hold f and the checks below would
        // report a misleading cause.
        ASSERT_TRUE(RenameInTemplateText(function, TTemplatePart::Name, QStringLiteral("f"), quoted));
        for (const QString &text : {FunctionTemplate(QStringLiteral("s"), n).join(u'\n'),
                                    TypeTemplate(QStringLiteral("s"), n).join(u'\n'), function}) {
            EXPECT_FALSE(BareWords(text).contains(QStringLiteral("DELETE"))) << text.toStdString();
            // Absence of DELETE alone would also hold for a template that lost the name, so one
            // token must decode back to exactly n.
            bool found = false;
            for (const db::SqlToken &t : db::lexSql(text))
                found = found || db::sqlNameOfToken(text, t) == n;
            EXPECT_TRUE(found) << text.toStdString();
        }
    }
}

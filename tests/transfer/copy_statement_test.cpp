// The COPY statements of the load and unload window: option lines in their order with their
// format and version rules, the three unload forms and the load, names and paths that cannot
// break the statement, the server folder's normalisation and the one-byte test.
#include "transfer/copy_statement.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

TCopyOptions Csv()
{
    TCopyOptions o;
    o.Format = 1;
    o.Encoding = QStringLiteral("sjis");
    o.Delimiter = QStringLiteral(";");
    o.Null = QStringLiteral("\\N");
    o.Oids = true;
    o.Header = true;
    o.Quote = QStringLiteral("'");
    o.Escape = QStringLiteral("\\");
    o.Force = true;
    return o;
}

} // namespace

TEST(CopyStatement, TextWithNothingSetIsHeadFileAndEnd)
{
    TCopyUnload u;
    u.Tables = {{QStringLiteral("sales"), QStringLiteral("orders")}};
    u.Folder = QStringLiteral("/srv/out/");
    EXPECT_EQ(CopyUnloadLines(u, 150000),
              (QStringList{"COPY \"sales\".\"orders\"", "TO '/srv/out/sales.orders.dat'", ";"}));
}

// Texts with a backslash go as E'' literals with the backslash doubled, whatever the server's
// standard_conforming_strings.
TEST(CopyStatement, OptionLinesInTheirOrderWithTheirRules)
{
    struct Case {
        const char *name;
        TCopyOptions options;
        int dbver;
        bool unload, query;
        QStringList force;
        QStringList expected;
    } cases[] = {
        {"csv unload, everything", Csv(), 110000, true, false, {},
         {"CSV", "ENCODING 'sjis'", "DELIMITER ';'", "NULL E'\\\\N'", "OIDS", "HEADER", "QUOTE ''''", "ESCAPE E'\\\\'", "FORCE QUOTE *"}},
        {"csv load with force not null", Csv(), 110000, false, false, {"a", "b"},
         {"CSV", "ENCODING 'sjis'", "DELIMITER ';'", "NULL E'\\\\N'", "OIDS", "HEADER", "QUOTE ''''", "ESCAPE E'\\\\'",
          "FORCE NOT NULL \"a\",\"b\""}},
        {"no OIDS from 12 on", Csv(), 120000, true, false, {},
         {"CSV", "ENCODING 'sjis'", "DELIMITER ';'", "NULL E'\\\\N'", "HEADER", "QUOTE ''''", "ESCAPE E'\\\\'", "FORCE QUOTE *"}},
        {"no OIDS for a query", Csv(), 110000, true, true, {},
         {"CSV", "ENCODING 'sjis'", "DELIMITER ';'", "NULL E'\\\\N'", "HEADER", "QUOTE ''''", "ESCAPE E'\\\\'", "FORCE QUOTE *"}},
        {"no ENCODING before 9.1", Csv(), 90000, true, false, {},
         {"CSV", "DELIMITER ';'", "NULL E'\\\\N'", "OIDS", "HEADER", "QUOTE ''''", "ESCAPE E'\\\\'", "FORCE QUOTE *"}},
    };
    for (Case &c : cases)
        EXPECT_EQ(CopyOptionLines(c.options, c.dbver, c.unload, c.query, c.force), c.expected) << c.name;

    TCopyOptions binary = Csv();
    binary.Format = 2;
    // Binary: no delimiter, no null string (the server refuses it), no CSV parameters.
    EXPECT_EQ(CopyOptionLines(binary, 110000, true, false), (QStringList{"BINARY", "ENCODING 'sjis'", "OIDS"}));
    TCopyOptions text = Csv();
    text.Format = 0;
    text.Encoding.clear();
    EXPECT_EQ(CopyOptionLines(text, 150000, true, false), (QStringList{"DELIMITER ';'", "NULL E'\\\\N'"}));
    // A blank or a tab in a one-character box is that character; only an empty box adds
    // nothing. A null string of blanks only names none.
    TCopyOptions blanks;
    blanks.Format = 1;
    blanks.Delimiter = blanks.Null = blanks.Quote = blanks.Escape = QStringLiteral(" ");
    EXPECT_EQ(CopyOptionLines(blanks, 150000, true, false), (QStringList{"CSV", "DELIMITER ' '", "QUOTE ' '", "ESCAPE ' '"}));
    blanks.Format = 0;
    blanks.Delimiter = QStringLiteral("\t");
    EXPECT_EQ(CopyOptionLines(blanks, 150000, true, false), (QStringList{"DELIMITER '\t'"}));
    blanks.Delimiter.clear();
    EXPECT_EQ(CopyOptionLines(blanks, 150000, true, false), QStringList{});
}

TEST(CopyStatement, UnloadFormsAndLoad)
{
    TCopyUnload u;
    u.Folder = QStringLiteral("/out/");
    u.Options.Format = 1;
    u.Tables = {{QStringLiteral("a"), QStringLiteral("t1")}, {QStringLiteral("b"), QStringLiteral("t2")}};
    const QStringList two = CopyUnloadLines(u, 150000);
    EXPECT_EQ(two, (QStringList{"COPY \"a\".\"t1\"", "TO '/out/a.t1.dat'", "CSV", ";", "COPY \"b\".\"t2\"", "TO '/out/b.t2.dat'", "CSV", ";"}));

    u.Mode = 1;
    u.Schema = QStringLiteral("Sales");
    u.Table = QStringLiteral("Order \"Lines\"");
    u.Columns = {QStringLiteral("c"), QStringLiteral("a")};
    EXPECT_EQ(CopyUnloadLines(u, 150000).first(), QStringLiteral("COPY \"Sales\".\"Order \"\"Lines\"\"\"(\"c\",\"a\")"));

    u.Mode = 2;
    // The ";" that ends a query typed as a statement, and the blank lines after it, stay out
    // of COPY ( … ).
    u.QueryLines = {QStringLiteral("SELECT 1"), QStringLiteral("FROM x ; ;"), QStringLiteral("  "), QString()};
    u.QueryFile = QStringLiteral("/out/query01.dat");
    EXPECT_EQ(CopyUnloadLines(u, 150000),
              (QStringList{"COPY (", "SELECT 1", "FROM x", ")", "TO '/out/query01.dat'", "CSV", ";"}));

    // A partitioned table goes out through a query, its columns chosen or all of them.
    u.Mode = 0;
    u.Options.Format = 0;
    u.Tables = {{QStringLiteral("a"), QStringLiteral("P")}};
    u.Partitioned = {{QStringLiteral("a"), QStringLiteral("P"), {}}};
    EXPECT_EQ(CopyUnloadLines(u, 150000), (QStringList{"COPY (SELECT * FROM \"a\".\"P\")", "TO '/out/a.P.dat'", ";"}));
    // A whole table goes out with the columns COPY of it reads back: not its generated ones.
    u.Partitioned = {{QStringLiteral("a"), QStringLiteral("P"), {QStringLiteral("k"), QStringLiteral("v w")}}};
    EXPECT_EQ(CopyUnloadLines(u, 150000).first(), QStringLiteral("COPY (SELECT \"k\",\"v w\" FROM \"a\".\"P\")"));
    u.Mode = 1;
    u.Schema = QStringLiteral("a");
    u.Table = QStringLiteral("P");
    EXPECT_EQ(CopyUnloadLines(u, 150000).first(), QStringLiteral("COPY (SELECT \"c\",\"a\" FROM \"a\".\"P\")"));
    EXPECT_EQ(CopyUnloadFiles(u), QStringList{"/out/a.P.dat"});
    EXPECT_EQ(CopyErrorLine(QStringLiteral("COPY t, line 3, column b: \"x\"")), 3);
    EXPECT_EQ(CopyErrorLine(QStringLiteral("PL/pgSQL function f() line 3")), 0);

    TCopyLoad l;
    l.Mode = 1;
    l.Schema = QStringLiteral("s");
    l.Table = QStringLiteral("t");
    l.Columns = {QStringLiteral("c"), QStringLiteral("a")};
    l.File = QStringLiteral("C:\\in\\it's.csv");
    l.Options.Format = 1;
    l.Options.Force = true;
    EXPECT_EQ(CopyLoadLines(l, 150000),
              (QStringList{"COPY \"s\".\"t\"(\"c\",\"a\")", "FROM E'C:\\\\in\\\\it''s.csv'", "CSV", "FORCE NOT NULL \"c\",\"a\"", ";"}));
    l.Mode = 0;
    l.AllColumns = {QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(CopyLoadLines(l, 90000).at(1), QStringLiteral("FROM 'C:/in/it''s.csv'"));
    EXPECT_EQ(CopyLoadLines(l, 90000).at(3), QStringLiteral("FORCE NOT NULL \"a\",\"b\""));
}

TEST(CopyStatement, NamesNeverLeaveTheFolderOrTheQuotes)
{
    EXPECT_EQ(CopyTableFile(QStringLiteral("/out/"), QStringLiteral("a/b"), QStringLiteral("..\\t")),
              QStringLiteral("/out/a_b..._t.dat"));
    TCopyUnload u;
    u.Folder = QStringLiteral("/o'ut/");
    u.Tables = {{QStringLiteral("売上"), QStringLiteral("x\"y")}};
    EXPECT_EQ(CopyUnloadLines(u, 150000),
              (QStringList{"COPY \"売上\".\"x\"\"y\"", "TO '/o''ut/売上.x\"y.dat'", ";"}));
}

// Tables whose file names meet in the unload folder: "/" and "\\" mapped to "_", a dot in a
// name meeting the dot between schema and table, and (on a file system blind to case) names
// that differ by case. Names that differ in any other way keep files of their own.
TEST(CopyStatement, TablesWhoseFilesWouldMeetAreFound)
{
    using Tables = QList<QPair<QString, QString>>;
    struct Case {
        Tables tables;
        bool caseBlind;
        QList<QList<int>> clashes;
    } cases[] = {
        {{{"s", "a/b"}, {"s", "a_b"}}, false, {{0, 1}}},
        {{{"s", "a\\b"}, {"s", "a/b"}, {"s", "x"}, {"s", "a_b"}}, false, {{0, 1, 3}}},
        {{{"s.x", "y"}, {"s", "x.y"}, {"s", "x_y"}}, false, {{0, 1}}},
        {{{"s", "T"}, {"s", "t"}, {"s", "t "}, {"s", "\"t\""}}, false, {}},
        {{{"s", "T"}, {"s", "t"}, {"S", "t"}, {"s", "u"}}, true, {{0, 1, 2}}},
        {{{"s", "a/b"}, {"s", "a_b"}, {"s", "x.y"}, {"s.x", "y"}}, false, {{0, 1}, {2, 3}}},
        {{{"s", "t"}}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tables.size());
        EXPECT_EQ(CopyFileClashes(c.tables, c.caseBlind), c.clashes);
    }
}

TEST(CopyStatement, ServerFolderNormalisation)
{
    struct Case {
        const char *in;
        bool linux;
        int dbver;
        const char *out;
    } cases[] = {
        {"/var/lib/unload", true, 150000, "/var/lib/unload/"},
        {"/var/lib/unload/", true, 150000, "/var/lib/unload/"},
        {" /var/x ", true, 150000, "/var/x/"},
        {"C:\\data\\in", true, 90000, "C:/data/in/"},
        {"C:\\data", false, 90100, "C:\\data\\"},
        {"C:\\data/", false, 90100, "C:\\data/\\"},
        {"C:\\data", false, 90000, "C:/data/"},
        {"C:\\data/", false, 90000, "C:/data/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NormaliseServerFolder(QString::fromUtf8(c.in), c.linux, c.dbver), QString::fromUtf8(c.out)) << c.in;
}

TEST(CopyStatement, OneByteCharactersOfTheSystemCodePage)
{
    EXPECT_TRUE(IsSingleByteText(QStringLiteral(",")));
    EXPECT_TRUE(IsSingleByteText(QStringLiteral("|")));
    EXPECT_TRUE(IsSingleByteText(QStringLiteral("ｱ"))); // half-width katakana is one byte
    EXPECT_FALSE(IsSingleByteText(QStringLiteral("、")));
    EXPECT_FALSE(IsSingleByteText(QStringLiteral("，")));
    EXPECT_FALSE(IsSingleByteText(QStringLiteral("€"))); // no CP932 form at all
}

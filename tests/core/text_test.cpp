// Identifier and literal quoting, text, value and file helpers of the shared unit.
#include "core/kdcombo_names.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"
#include "core/kdforms.h"
#include "support/qstring_printer.h"
#include "support/testdb.h"
#include "support/testdb_layer.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

const QString Q = QStringLiteral("\"");
QString u(const char *s) { return QString::fromUtf8(s); }

struct QuoteCase { QString name; bool useLower; QString expected; };

TEST(QuoteIdentifier, RulesAndOddInputs)
{
    const QString name63 = QString(63, u'a');
    const QuoteCase cases[] = {
        {u("emp"), true, u("\"emp\"")},
        {u("emp"), false, u("emp")},
        {u("Emp"), false, u("\"Emp\"")},
        {u("my-tab"), false, u("\"my-tab\"")},
        {u("a b"), false, u("\"a b\"")},
        {u("a\"B"), false, u("\"a\"\"B\"")},
        // a lower-case name holding a double quote cannot stay bare either
        {u("a\"b"), false, u("\"a\"\"b\"")},
        // a name is data: one that begins or ends with a double quote is never read as
        // quoted already (it used to name the table emp)
        {u("\"emp\""), false, u("\"\"\"emp\"\"\"")},
        {u("\"emp\""), true, u("\"\"\"emp\"\"\"")},
        {u("\"emp"), false, u("\"\"\"emp\"")},
        {u("emp\""), false, u("\"emp\"\"\"")},
        {u("\""), false, u("\"\"\"\"")},
        {u("\"\""), false, u("\"\"\"\"\"\"")},
        {u(" \"emp\""), false, u("\" \"\"emp\"\"\"")},
        {u("\"s\".\"t\""), false, u("\"\"\"s\"\".\"\"t\"\"\"")},
        {u("\"a b\""), false, u("\"\"\"a b\"\"\"")},
        {u("\"a b\""), true, u("\"\"\"a b\"\"\"")},
        {u("emp "), false, u("\"emp \"")},
        {u(" emp"), false, u("\" emp\"")},
        {u("f(x)"), false, u("\"f(x)\"")},
        {u("表（1）"), false, u("\"表（1）\"")},
        {u("a@b"), false, u("\"a@b\"")},
        {u("a=b"), false, u("\"a=b\"")},
        {u("社員"), false, u("社員")},
        {u("社員"), true, u("\"社員\"")},
        {u("ｶﾅ表"), false, u("ｶﾅ表")},
        {u("社　員"), false, u("\"社　員\"")}, // ideographic space
        {u("Ａ表"), false, u("\"Ａ表\"")},       // full-width letter with a lower-case form
        {name63, false, name63},
        {u("_x$1"), false, u("_x$1")},
        {u("1abc"), false, u("\"1abc\"")},
        {u("$a"), false, u("\"$a\"")},
        {u("a.b"), false, u("\"a.b\"")},
        {u("select"), false, u("\"select\"")},
        {u("user"), false, u("\"user\"")},
        {u("char"), false, u("\"char\"")},
        {u("varchar"), false, u("\"varchar\"")},
        {u("name"), false, u("name")},   // unreserved keyword
        {u("text"), false, u("text")},
        {u(""), false, u("")},
        {u(""), true, u("\"\"")},
    };
    for (const QuoteCase &c : cases)
        EXPECT_EQ(QuoteIdentifier(c.name, c.useLower), c.expected)
            << c.name.toStdString() << " useLower=" << c.useLower;
    QString placeholder = u("a");
    placeholder += QChar(BlankPlaceholder);
    EXPECT_EQ(QuoteIdentifier(placeholder, false), Q + placeholder + Q);
}

// With the option off, every name must come back exactly as the server's own quote_ident()
// writes it, also one that begins or ends with a double quote; the keyword list is checked
// against the server's complete list.
TEST(QuoteIdentifier, MatchesServerQuoteIdentWhenOptionOff)
{
    auto conn = testdb::connect();
    PGresult *res = PQexec(conn.get(), "SELECT word, quote_ident(word) FROM pg_get_keywords()");
    ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK);
    ASSERT_GT(PQntuples(res), 400);
    for (int i = 0; i < PQntuples(res); ++i) {
        const QString word = QString::fromUtf8(PQgetvalue(res, i, 0));
        EXPECT_EQ(QuoteIdentifier(word, false), QString::fromUtf8(PQgetvalue(res, i, 1)))
            << word.toStdString();
    }
    PQclear(res);

    // quote_ident() also quotes "$" and characters beyond ASCII, which the server's scanner
    // reads bare all the same; those names are only checked by reading them back.
    const char *names[] = {"emp", "Emp", "my-tab", "a b", "x1", "_x", "a$", "1a", "a.b", "a\"b",
                           "trailing ", "select", "Select", "from", "user", "社員", "ｶﾅ", "x社員$",
                           "\"emp\"", "\"emp", "emp\"", "\"", "\"\"", "\"a\".\"b\"", " \"x\""};
    for (const char *n : names) {
        const QString name = QString::fromUtf8(n);
        const bool plainAscii = std::all_of(name.begin(), name.end(),
            [](QChar c) { return c.unicode() < 0x80 && c != u'$'; });
        if (plainAscii) {
            const QString viaServer = testdb::scalar(conn.get(),
                QStringLiteral("SELECT quote_ident(%1)").arg(QuoteLiteral(name)));
            EXPECT_EQ(QuoteIdentifier(name, false), viaServer) << n;
        }
        // the written form names the same identifier when the server reads it back
        const QString roundTrip = testdb::scalar(conn.get(),
            QStringLiteral("SELECT (parse_ident(%1))[1]").arg(QuoteLiteral(QuoteIdentifier(name, false))));
        EXPECT_EQ(roundTrip, name) << n;
    }
}

// Text the user typed as SQL where the notes allow a name already in quotes: one whole
// quoted name is taken as written; anything else is a name.
TEST(QuoteTypedName, OneQuotedNameAsTypedElseAName)
{
    const QuoteCase cases[] = {
        {u("\"MyOps\""), false, u("\"MyOps\"")},
        {u("  \"MyOps\" "), false, u("\"MyOps\"")},
        {u("\"a\"\"b\""), false, u("\"a\"\"b\"")},
        {u("\"a b\""), true, u("\"a b\"")},
        {u("text_ops"), false, u("text_ops")},
        {u("text_ops"), true, u("\"text_ops\"")},
        {u("MyOps"), false, u("\"MyOps\"")},
        // not one quoted name: a name holding quotes
        {u("\"a\"b\""), false, u("\"\"\"a\"\"b\"\"\"")},
        {u("\"a\".\"b\""), false, u("\"\"\"a\"\".\"\"b\"\"\"")},
        {u("\"open"), false, u("\"\"\"open\"")},
        {u("\"\"\""), false, u("\"\"\"\"\"\"\"\"")},
    };
    for (const QuoteCase &c : cases)
        EXPECT_EQ(QuoteTypedName(c.name, c.useLower), c.expected) << c.name.toStdString();
}

// Text read as a name, as the server reads it: one table of cases, each checked against the
// routine and, where the text is a name, against the server itself (the text is written into
// CREATE SCHEMA / CREATE TABLE and the catalog tells what it made).
class SqlNameReading : public testdb::DatabaseTest {};

TEST_F(SqlNameReading, AsTheServerReadsIt)
{
    using S = TSqlNameStatus;
    const QString long64 = QString(64, u'a');
    const QString cut21 = QString(21, QChar(0x793E)) + u("x"); // 64 bytes: the x goes
    struct Case { QString text; S status; QStringList parts; };
    const Case cases[] = {
        // bare: A-Z folded, nothing else
        {u("emp"), S::Ok, {u("emp")}},
        {u("Emp"), S::Ok, {u("emp")}},
        {u("ＰＴ"), S::Ok, {u("ＰＴ")}},           // full-width letters stay as written
        {u("ｐｔ"), S::Ok, {u("ｐｔ")}},
        {u("ÉTÉ"), S::Ok, {u("ÉtÉ")}},             // only A-Z fold
        {u("社員"), S::Ok, {u("社員")}},
        {u("a$1"), S::Ok, {u("a$1")}},
        {u("  pt  "), S::Ok, {u("pt")}},
        {long64, S::Ok, {QString(63, u'a')}},       // cut as the server cuts
        {cut21, S::Ok, {QString(21, QChar(0x793E))}},
        // quoted: kept whole
        {u("\"Emp\""), S::Ok, {u("Emp")}},
        {u("\" pt\""), S::Ok, {u(" pt")}},
        {u("\"pt \""), S::Ok, {u("pt ")}},
        {u("\" \""), S::Ok, {u(" ")}},
        {u("\"k.b\""), S::Ok, {u("k.b")}},
        {u("\"a\"\"b\""), S::Ok, {u("a\"b")}},
        {u("\"\"\"t\"\"\""), S::Ok, {u("\"t\"")}},
        {u("\"&NAME\""), S::Ok, {u("&NAME")}},
        {u("U&\"d\\0061t\\+000061\""), S::Ok, {u("data")}},
        {u("u&\"d!0061t\" UESCAPE '!'"), S::Ok, {u("dat")}},
        // qualified: a dot separates only outside quotes
        {u("kb.pt"), S::Ok, {u("kb"), u("pt")}},
        {u("\"KB\".pt"), S::Ok, {u("KB"), u("pt")}},
        {u("ｋｂ.PT"), S::Ok, {u("ｋｂ"), u("pt")}},
        {u("\"k.b\".\"pt\""), S::Ok, {u("k.b"), u("pt")}},
        {u("\"kb.x\".nmt"), S::Ok, {u("kb.x"), u("nmt")}},
        {u("kb.\"x.nmt\""), S::Ok, {u("kb"), u("x.nmt")}},
        {u("\"My Schema\" . \"a.b\""), S::Ok, {u("My Schema"), u("a.b")}},
        {u("s./* c */t"), S::Ok, {u("s"), u("t")}},
        {u("db.s.t"), S::Ok, {u("db"), u("s"), u("t")}},
        // malformed, each with its reason
        {u(""), S::Empty, {}},
        {u("  -- nothing"), S::Empty, {}},
        {u("\"open"), S::UnclosedQuote, {}},
        {u("kb.\"pt"), S::UnclosedQuote, {}},
        {u("\"\""), S::EmptyQuoted, {}},
        {u("kb.\"\""), S::EmptyQuoted, {}},
        {u("a..b"), S::Malformed, {}},
        {u("a."), S::Malformed, {}},
        {u(".a"), S::Malformed, {}},
        {u("a b"), S::Malformed, {}},
        {u("f(x)"), S::Malformed, {}},
        {u("'lit'"), S::Malformed, {}},
        {u("1"), S::Malformed, {}},
        {u("pt;"), S::Malformed, {}},
        {u("U&\"\\00zz\""), S::Malformed, {}},
    };
    for (const Case &c : cases) {
        const TSqlName n = ReadSqlName(c.text, TNameLength::Utf8());
        EXPECT_EQ(n.Status, c.status) << c.text.toStdString();
        EXPECT_EQ(n.Parts, c.parts) << c.text.toStdString();
        EXPECT_EQ(QualifiedNameParts(c.text, TNameLength::Utf8()), c.parts) << c.text.toStdString();
        EXPECT_EQ(SqlNameProblem(n.Status).isEmpty(), c.status == S::Ok) << c.text.toStdString();
    }
    // The server makes exactly the object the routine reads: the text written as the table of
    // CREATE TABLE (its schema made first under the name the routine gives) in a database of
    // its own, where that table is the only one.
    for (const Case &c : cases) {
        if (c.status != S::Ok || c.parts.size() > 2)
            continue;
        exec(u("BEGIN"));
        exec(u("CREATE SCHEMA %1").arg(QuoteIdentifier(c.parts.size() == 2 ? c.parts.first() : u("one_part"), true)));
        if (c.parts.size() == 1)
            exec(u("SET LOCAL search_path = one_part"));
        exec(u("CREATE TABLE %1 (a int)").arg(c.text));
        const QString made = scalar(u("SELECT n.nspname || '|' || c.relname FROM pg_class c JOIN pg_namespace n "
                                      "ON n.oid = c.relnamespace WHERE c.relkind = 'r' AND n.nspname NOT IN "
                                      "('pg_catalog', 'information_schema')"));
        exec(u("ROLLBACK"));
        EXPECT_EQ(made, (c.parts.size() == 2 ? c.parts.first() : u("one_part")) + u("|") + c.parts.last())
            << c.text.toStdString();
    }
}

// Bare names fold A-Z only: the folding a lower- or upper-case name box applies.
TEST(FoldBareName, AsciiLettersOnly)
{
    EXPECT_EQ(FoldBareName(u("r2_ＰＴ AbÇ")), u("r2_ＰＴ abÇ"));
    EXPECT_EQ(RaiseBareName(u("r2_ｐｔ aBç")), u("R2_ｐｔ ABç"));
    EXPECT_EQ(IdentifierAsStored(u("\"Ab\"\"c\"")), u("Ab\"c"));
    EXPECT_EQ(IdentifierAsStored(u("ＡB")), u("Ａb"));
}

// The keywords quoting uses come from the connected servers; the built-in list (PostgreSQL
// 15's) applies only while none has told its own.
TEST(QuoteIdentifier, KeywordsOfTheConnectedServers)
{
    int a = 0, b = 0;
    struct Drop {
        const void *k;
        ~Drop() { DropServerKeywords(k); }
    } dropA{&a}, dropB{&b};
    // built in: PostgreSQL 15 knows no system_user keyword
    EXPECT_EQ(QuoteIdentifier(u("system_user"), false), u("system_user"));
    EXPECT_EQ(QuoteIdentifier(u("user"), false), u("\"user\""));
    // a newer server's words (reserved and column-name keywords there)
    SetServerKeywords(&a, {u("SYSTEM_USER"), u("json_object"), u("merge_action"), u("user"), u("select")});
    EXPECT_EQ(QuoteIdentifier(u("system_user"), false), u("\"system_user\""));
    EXPECT_EQ(QuoteIdentifier(u("json_object"), false), u("\"json_object\""));
    EXPECT_EQ(QuoteIdentifier(u("merge_action"), false), u("\"merge_action\""));
    EXPECT_EQ(QuoteIdentifier(u("char"), false), u("char")) << "only the server's words count";
    EXPECT_TRUE(QuotingKeywords().contains(u("system_user")));
    // two connections: a word either server refuses bare is quoted
    SetServerKeywords(&b, {u("char")});
    EXPECT_EQ(QuoteIdentifier(u("char"), false), u("\"char\""));
    EXPECT_EQ(QuoteIdentifier(u("system_user"), false), u("\"system_user\""));
    DropServerKeywords(&a);
    EXPECT_EQ(QuoteIdentifier(u("system_user"), false), u("system_user"));
    EXPECT_EQ(QuoteIdentifier(u("char"), false), u("\"char\""));
    // none left: the built-in list again
    DropServerKeywords(&b);
    EXPECT_EQ(QuoteIdentifier(u("user"), false), u("\"user\""));
    EXPECT_EQ(QuoteIdentifier(u("system_user"), false), u("system_user"));
    EXPECT_EQ(QuotingKeywords().size(), 151);
}

TEST(NameTooLong, CountsUtf8Bytes)
{
    const TNameLength utf8 = TNameLength::Utf8();
    EXPECT_FALSE(NameTooLong(QString(63, u'a'), utf8));
    EXPECT_TRUE(NameTooLong(QString(64, u'a'), utf8));
    EXPECT_FALSE(NameTooLong(QString(21, QChar(0x793E)), utf8)) << "21 × 3 bytes";
    EXPECT_TRUE(NameTooLong(QString(22, QChar(0x793E)), utf8));
    EXPECT_TRUE(NameTooLong(QString(31, u'a') + QString(11, QChar(0x793E)), utf8)) << "31 + 33 bytes";
    // Blanks at the ends are part of the name the server receives, so they count.
    EXPECT_TRUE(NameTooLong(QString(62, u'a') + u("  "), utf8)) << "62 letters and two blanks: 64 bytes";
    EXPECT_TRUE(NameTooLong(u(" ") + QString(63, u'a'), utf8));
    EXPECT_FALSE(NameTooLong(QString(61, u'a') + u("  "), utf8));
    EXPECT_EQ(NameTooLongMessage(), u("名前が長すぎます。63バイト以内で入力して下さい。"));
}

// The bytes of a name are those of the database's encoding, as the server counts them: a kana
// is 3 bytes in UTF-8 and 2 in EUC_JP, an accented letter 1 in LATIN1, a CNS plane-2 Han
// character 4 in EUC_TW. Each measure's cut keeps whole characters.
TEST(NameTooLong, CountsTheBytesOfTheDatabasesEncoding)
{
    const QString sa = u("さ"), hw = u("ｱ"), x0212 = u("丂"), e = u("é"), cns2 = u("乂");
    struct Case {
        const char *encoding;
        QString name;
        int bytes;
        int kept; // characters Cut keeps
    };
    const Case cases[] = {
        {"UTF8", sa.repeated(21), 63, 21},        {"UTF8", sa.repeated(25), 75, 21},
        {"EUC_JP", sa.repeated(21), 42, 21},      {"EUC_JP", sa.repeated(25), 50, 25},
        {"EUC_JP", sa.repeated(31), 62, 31},      {"EUC_JP", sa.repeated(32), 64, 31},
        {"EUC_JP", u("a") + sa.repeated(31), 63, 32},
        {"EUC_JP", hw.repeated(32), 64, 31},      // SS2 and the byte: 2 each
        {"EUC_JP", x0212.repeated(21), 63, 21},   // JIS X 0212 through SS3: 3 each
        {"EUC_JP", x0212.repeated(22), 66, 21},
        {"LATIN1", e.repeated(63), 63, 63},       {"LATIN1", e.repeated(64), 64, 63},
        {"EUC_TW", cns2.repeated(15), 60, 15},    {"EUC_TW", cns2.repeated(16), 64, 15},
        {"SQL_ASCII", sa.repeated(22), 66, 21},   // the UTF-8 the program sends
        {"", sa.repeated(22), 66, 21},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " " + std::to_string(c.name.size()));
        const TNameLength length = TNameLength::OfEncoding(QString::fromLatin1(c.encoding));
        EXPECT_EQ(length.Bytes(c.name), c.bytes);
        EXPECT_EQ(length.TooLong(c.name), c.bytes > kMaxNameBytes);
        EXPECT_EQ(NameTooLong(c.name, length), c.bytes > kMaxNameBytes);
        EXPECT_EQ(length.Cut(c.name), c.name.left(c.kept));
        EXPECT_EQ(ReadSqlName(u("\"") + c.name + u("\""), length).Parts, QStringList{c.name.left(c.kept)});
    }
    // A name the program wrote from the catalog is whole as it stands.
    EXPECT_EQ(ReadSqlName(u("\"") + sa.repeated(25) + u("\""), TNameLength::AsStored()).Parts, QStringList{sa.repeated(25)});
    EXPECT_FALSE(TNameLength::AsStored().TooLong(sa.repeated(40)));
}

// The measure of a connection is its database's, and it cuts exactly where the server cuts:
// the server's own cut of each name (a text cast to name, truncate_identifier's rule) in a
// database of each encoding, reached through the program's data-access layer.
TEST(NameTooLong, CutsWhereTheServerOfEachEncodingCuts)
{
    const QString sa = u("さ"), hw = u("ｱ"), x0212 = u("丂"), e = u("é"), cns2 = u("乂");
    const struct {
        const char *encoding;
        QStringList names;
    } databases[] = {
        {"UTF8", {sa.repeated(21), sa.repeated(25), u("ab") + sa.repeated(21)}},
        {"EUC_JP", {sa.repeated(25), sa.repeated(32), u("a") + sa.repeated(32), hw.repeated(40), x0212.repeated(22)}},
        {"LATIN1", {e.repeated(70), u("a") + e.repeated(63)}},
        {"EUC_TW", {cns2.repeated(16), u("ab") + cns2.repeated(15)}},
    };
    for (const auto &d : databases) {
        SCOPED_TRACE(d.encoding);
        const QString name = testdb::uniqueName(u("vantor_enc"));
        testdb::exec(testdb::connect().get(), u("CREATE DATABASE %1 TEMPLATE template0 ENCODING '%2' LC_COLLATE 'C' LC_CTYPE 'C'")
                                                  .arg(name, QString::fromLatin1(d.encoding)));
        struct Drop {
            QString n;
            ~Drop() { testdb::dropDatabase(n); }
        } drop{name};
        db::Connection conn;
        testdb::setLayerParams(conn, name);
        conn.setParam(QStringLiteral("CharacterSet"), QStringLiteral("UTF8"));
        conn.open();
        EXPECT_EQ(conn.serverEncoding(), QString::fromLatin1(d.encoding));
        const TNameLength length = TNameLength::Of(&conn);
        const testdb::ConnPtr server = testdb::connect(name);
        testdb::exec(server.get(), u("SET client_encoding TO 'UTF8'"));
        for (const QString &n : d.names) {
            const QString cut = testdb::scalar(server.get(), u("SELECT CAST(%1 AS name)").arg(QuoteLiteral(n)));
            EXPECT_EQ(length.Cut(n), cut) << n.toStdString();
            EXPECT_EQ(length.TooLong(n), cut != n) << n.toStdString();
            EXPECT_EQ(ReadSqlName(u("\"") + n + u("\""), length).Name(), cut) << n.toStdString();
        }
        conn.close();
    }
    EXPECT_EQ(TNameLength::Of(nullptr).Bytes(sa), 3) << "no connection: UTF-8";
}

TEST(QuoteNameList, SplitsQuotesAndRejoins)
{
    struct Case { QString names; bool comma; QString delim; bool useLower; QString expected; };
    const Case cases[] = {
        {u("integer"), false, u("."), false, u("integer")},
        {u("character varying"), false, u("."), false, u("character varying")},
        {u("character varying"), false, u("."), true, u("character varying")},
        {u("s.Typ"), false, u("."), false, u("s.\"Typ\"")},
        {u("s.typ"), false, u("."), false, u("s.typ")},
        {u("s.my tab"), false, u("."), true, u("\"s\".\"my tab\"")},
        {u("s.\"my tab\""), false, u("."), true, u("\"s\".\"my tab\"")},
        {u("a, B"), true, QString(), false, u("a,\" B\"")},
        {u("a,b,"), true, QString(), false, u("a,b,")},
        {u("integer,text"), true, QString(), true, u("\"integer\",\"text\"")},
        {u(""), true, QString(), true, u("")},
        {u("s.select"), false, u("."), false, u("s.\"select\"")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QuoteNameList(c.names, c.comma, c.delim, c.useLower), c.expected)
            << c.names.toStdString();
}

TEST(QuoteLiteral, TextAndServerRoundTrip)
{
    EXPECT_EQ(QuoteLiteral(u("abc")), u("'abc'"));
    EXPECT_EQ(QuoteLiteral(u("it's")), u("'it''s'"));
    EXPECT_EQ(QuoteLiteral(u("")), u("''"));
    EXPECT_EQ(QuoteLiteral(u("a\\b")), u("E'a\\\\b'"));

    // Whatever standard_conforming_strings is, the literal must read back as the text.
    auto conn = testdb::connect();
    const QString texts[] = {u("plain"), u("it's"), u("a\\b"), u("\\'; DROP TABLE x; --"),
                             u("末尾\\"), u("''\\\\''"), u("日本語テキスト"), u("")};
    for (const char *setting : {"on", "off"}) {
        testdb::exec(conn.get(), QStringLiteral("SET standard_conforming_strings = %1").arg(QString::fromLatin1(setting)));
        for (const QString &t : texts) {
            const QString back = testdb::scalar(conn.get(),
                QStringLiteral("SELECT %1::text || '|'").arg(QuoteLiteral(t)));
            EXPECT_EQ(back, t + u'|') << t.toStdString() << " scs=" << setting;
        }
    }
}

// A search text finds itself anywhere; "%" and "_" stay wildcards; a backslash matches
// itself and a trailing one is no dangling escape for the server.
TEST(LikeContaining, SearchTextsOnTheServer)
{
    EXPECT_EQ(LikeContaining(u("")), u("%%"));
    EXPECT_EQ(LikeContaining(u("a\\b")), u("%a\\\\b%"));
    struct Case { QString find, subject; bool match; };
    const Case cases[] = {
        {u(""), u("anything"), true},           {u("ork"), u("work_mem"), true},
        {u("k_m"), u("work_mem"), true},        {u("k_m"), u("workXmem"), true},
        {u("w%m"), u("work_mem"), true},        {u("\\"), u("C:\\data"), true},
        {u("\\"), u("C:/data"), false},       {u("data\\"), u("data\\x"), true},
        {u("\\_"), u("a_b"), false},          {u("日本"), u("日本語"), true},
        {u("'"), u("it's"), true},
    };
    auto conn = testdb::connect();
    for (const Case &c : cases) {
        const QString got = testdb::scalar(conn.get(), QStringLiteral("SELECT (%1 LIKE %2)::text")
                                                           .arg(QuoteLiteral(c.subject), QuoteLiteral(LikeContaining(c.find))));
        EXPECT_EQ(got, c.match ? u("true") : u("false")) << c.find.toStdString() << " in " << c.subject.toStdString();
    }
}

TEST(UnquoteIdentifier, InverseOfQuoting)
{
    struct Case { QString in, out; };
    const Case cases[] = {
        {u("\"a\"\"b\""), u("a\"b")}, {u("abc"), u("abc")}, {u("\"x\"y"), u("x")},
        {u("\"社員\""), u("社員")}, {u("\""), u("")}, {u(""), u("")}, {u("\"open"), u("open")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UnquoteIdentifier(c.in), c.out) << c.in.toStdString();
    for (const QString &n : {u("Emp"), u("a\"b"), u("a b"), u("表（1）"), u("\"emp\""), u("\"")})
        EXPECT_EQ(UnquoteIdentifier(QuoteIdentifier(n, true)), n);
}

TEST(TextHelpers, StripTrimCopy)
{
    EXPECT_EQ(StripQuotes(Q), u(""));
    EXPECT_EQ(StripQuotes(u("\"abc")), u("\"abc"));
    EXPECT_EQ(StripQuotes(u("\"a\"\"b\"")), u("a\"\"b"));
    EXPECT_EQ(StripQuotes(u("abc")), u("abc"));
    EXPECT_EQ(StripQuotes(u("")), u(""));

    EXPECT_EQ(TrimBlanks(u("\f x \t\r\n")), u("\f x"));
    EXPECT_EQ(TrimBlanks(u(" \t\r\n")), u(""));
    EXPECT_EQ(TrimBlanks(u("　全角　")), u("　全角　"));

    struct Case { QString s; int from, to; QString expected; };
    const Case cases[] = {
        {u("abcdef"), 2, 4, u("bcd")}, {u("abcdef"), 4, 3, u("")}, {u("abcdef"), 4, 1, u("")},
        {u("abcdef"), 5, 99, u("ef")}, {u("abcdef"), 7, 9, u("")}, {u("abcdef"), 0, 2, u("abc")},
        {u("abcdef"), -1, 1, u("abc")}, {u(""), 1, 1, u("")}, {u("日本語"), 2, 2, u("本")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CopyRange(c.s, c.from, c.to), c.expected) << c.from << ".." << c.to;
}

TEST(TextHelpers, AnsiPosFromMatchesOnlyAtCharacterStarts)
{
    const QByteArray s = QByteArray("ab") + QByteArray("\x83\x41", 2) + QByteArray("A") + QByteArray("ab");
    EXPECT_EQ(AnsiPosFrom("ab", s, 1), 1);
    EXPECT_EQ(AnsiPosFrom("ab", s, 2), 6);
    // "A" (0x41) is also the trail byte of the double-byte character; only the real one counts
    EXPECT_EQ(AnsiPosFrom("A", s, 1), 5);
    EXPECT_EQ(AnsiPosFrom("zz", s, 1), 0);
    EXPECT_EQ(AnsiPosFrom("ab", s, 8), 0);
    EXPECT_EQ(AnsiPosFrom("ab", s, 99), 0);
    EXPECT_EQ(AnsiPosFrom("", s, 1), 0);
}

TEST(TextHelpers, StrInArrayAndComboItems)
{
    EXPECT_TRUE(StrInArray(u("b"), {u("a"), u("b")}));
    EXPECT_FALSE(StrInArray(u("B"), {u("a"), u("b")}));
    EXPECT_FALSE(StrInArray(u("a"), QStringList()));

    QComboBox combo;
    combo.addItems({u("one"), u("Two"), u("two"), u("two")});
    EXPECT_EQ(IndexOfComboItem(&combo, u("two")), 2);
    EXPECT_EQ(IndexOfComboItem(&combo, u("TWO")), -1);
    SelectComboItem(&combo, u("Two"));
    EXPECT_EQ(combo.currentIndex(), 1);
    SelectComboItem(&combo, u("none"));
    EXPECT_EQ(combo.currentIndex(), -1);

    // An item of the list is taken whole; typed text loses the blanks at its ends.
    QComboBox names;
    names.setEditable(true);
    names.addItems({u("s "), u("S")});
    const struct {
        const char *shown;
        const char *taken;
    } cases[] = {{"s ", "s "}, {" s ", "s"}, {"S", "S"}, {" S", "S"}, {"s", "s"}, {"  ", ""}};
    for (const auto &c : cases) {
        names.setEditText(u(c.shown));
        EXPECT_EQ(ListedOrTrimmedText(&names), u(c.taken)) << c.shown;
    }
}

TEST(ValueHelpers, ConversionsWithDefault)
{
    EXPECT_EQ(VarToIntDef(QVariant(), 7), 7);
    EXPECT_EQ(VarToIntDef(QVariant(u("abc")), 7), 7);
    EXPECT_EQ(VarToIntDef(QVariant(u("12")), 7), 12);
    EXPECT_EQ(VarToIntDef(QVariant(u(" 12 ")), 7), 12);
    EXPECT_EQ(VarToIntDef(QVariant(u("99999999999")), 7), 7);
    EXPECT_EQ(VarToIntDef(QVariant(2.5), 7), 2);
    EXPECT_EQ(VarToIntDef(QVariant(3.5), 7), 4);
    EXPECT_EQ(VarToIntDef(QVariant(true), 7), 1);
    EXPECT_EQ(VarToIntDef(QVariant(qlonglong(1) << 40), 7), 7);
    EXPECT_DOUBLE_EQ(VarToFloatDef(QVariant(), 1.5), 1.5);
    EXPECT_DOUBLE_EQ(VarToFloatDef(QVariant(u("2.25")), 1.5), 2.25);
    EXPECT_DOUBLE_EQ(VarToFloatDef(QVariant(u("x")), 1.5), 1.5);
    EXPECT_DOUBLE_EQ(VarToFloatDef(QVariant(4), 1.5), 4.0);
    const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
    EXPECT_EQ(VarToDateTimeDef(QVariant(), def), def);
    EXPECT_EQ(VarToDateTimeDef(QVariant(u("nope")), def), def);
    EXPECT_EQ(VarToDateTimeDef(QVariant(u("2024-05-06T07:08:09")), def),
              QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    EXPECT_EQ(VarToDateTimeDef(QVariant(u("2024/05/06")), def), QDateTime(QDate(2024, 5, 6), QTime(0, 0)));
    EXPECT_EQ(VarToDateTimeDef(QVariant(QDate(2024, 5, 6)), def), QDateTime(QDate(2024, 5, 6), QTime(0, 0)));
    EXPECT_EQ(IfThenVar(true, 1, 2).toInt(), 1);
    EXPECT_EQ(IfThenVar(false, 1, 2).toInt(), 2);
}

TEST(ValueHelpers, DisplayWidthAndHex)
{
    struct W { QString s; int width; };
    const W widths[] = {{u("ｱA"), 2}, {u("日本"), 4}, {u("\t"), 2}, {u(""), 0}, {u("~ "), 2},
                        {u("｡ﾟ"), 2}, {u("😀"), 4}};
    for (const W &w : widths)
        EXPECT_EQ(TextDisplayWidth(w.s), w.width) << w.s.toStdString();

    struct H { QString s; int count; QString hex; };
    const H hexes[] = {{u("A"), -1, u("4100")}, {u("A"), 4, u("41000000")}, {u("AB"), 1, u("41")},
                       {u("あ"), -1, u("4230")}, {u(""), 0, u("")}, {u(""), 2, u("0000")}};
    for (const H &h : hexes)
        EXPECT_EQ(TextToHex(h.s, h.count), h.hex) << h.s.toStdString() << " " << h.count;
}

TEST(FileHelpers, SafeFileName)
{
    EXPECT_EQ(SafeFileName(u("a/b*c?d\\e:f<g>h\"i|j")), u("abcdefghij"));
    EXPECT_EQ(SafeFileName(u("社員.表.ini")), u("社員.表.ini"));
}

TEST(FileHelpers, UniqueFileNameNeverReturnsAnExistingFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto touch = [&](const QString &name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    EXPECT_EQ(UniqueFileName(dir.filePath(u("book.xls"))), dir.filePath(u("book.xls")));
    touch(u("book.xls"));
    touch(u("book01.xls"));
    EXPECT_EQ(UniqueFileName(dir.filePath(u("book.xls"))), dir.filePath(u("book02.xls")));
    touch(u("noext"));
    EXPECT_EQ(UniqueFileName(dir.filePath(u("noext"))), dir.filePath(u("noext01")));
    // a dot in a folder name is no extension
    QDir(dir.path()).mkdir(u("d.x"));
    touch(u("d.x/file"));
    EXPECT_EQ(UniqueFileName(dir.filePath(u("d.x/file"))), dir.filePath(u("d.x/file01")));
    // past 99 the count goes on, and an existing "100" is skipped too
    touch(u("r.txt"));
    for (int i = 1; i <= 100; ++i)
        touch(QStringLiteral("r%1.txt").arg(i, 2, 10, QChar(u'0')));
    EXPECT_EQ(UniqueFileName(dir.filePath(u("r.txt"))), dir.filePath(u("r101.txt")));
    // a link that names nothing is no free name either: a file written there would be made
    // where the link points (before, a dangling link was offered as the name)
    ASSERT_TRUE(QFile::link(dir.filePath(u("elsewhere/made.xlsx")), dir.filePath(u("SQL.xlsx"))));
    EXPECT_EQ(UniqueFileName(dir.filePath(u("SQL.xlsx"))), dir.filePath(u("SQL01.xlsx")));
}

TEST(FileHelpers, RemoveBlankLinesOnlyEmptyOnes)
{
    QStringList lines{u("a"), u(""), u("  "), u(""), u("b"), u("")};
    QStringList kept = lines;
    RemoveBlankLines(kept, false);
    EXPECT_EQ(kept, lines);
    RemoveBlankLines(lines, true);
    EXPECT_EQ(lines, (QStringList{u("a"), u("  "), u("b")}));
}

class KeyCounter : public QLineEdit {
public:
    int FEscapes = 0;
protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Escape)
            ++FEscapes;
        QLineEdit::keyPressEvent(e);
    }
};

TEST(EscapePressed, SeesEscForTheWholeWorkAndHandsOnTheOtherKeysAfterIt)
{
    // no active window: false, and the key is still delivered afterwards
    KeyCounter inactive;
    QCoreApplication::postEvent(&inactive, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    if (!QApplication::activeWindow()) {
        EXPECT_FALSE(EscapePressed());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(inactive.FEscapes, 1);

    QWidget window;
    auto *edit = new KeyCounter;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    ASSERT_EQ(QApplication::activeWindow(), &window);

    QCoreApplication::processEvents();
    EXPECT_FALSE(EscapePressed());
    QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u("a")));
    EXPECT_FALSE(EscapePressed());
    QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_TRUE(EscapePressed());
    EXPECT_TRUE(EscapePressed()); // the work goes on seeing it until it has ended
    EXPECT_EQ(edit->FEscapes, 0);
    EXPECT_EQ(edit->text(), u(""));
    // Back in the event loop the work has ended: the key typed during it arrives, once; the
    // Esc that stopped the work goes no further (a grid's edit behind a stopped read stays).
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->FEscapes, 0);
    EXPECT_EQ(edit->text(), u("a"));
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->text(), u("a"));
    // A new piece of work sees no old Esc.
    EXPECT_FALSE(EscapePressed());
}

TEST(CommitActiveEdit, FinishesLineEditAndGridEditor)
{
    QStandardItemModel model(1, 1);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit;
    auto *view = new QTableView;
    view->setModel(&model);
    layout->addWidget(edit);
    layout->addWidget(view);
    window.show();
    QApplication::setActiveWindow(&window);

    CommitActiveEdit(); // nothing focused yet: nothing happens

    int finished = 0;
    QObject::connect(edit, &QLineEdit::editingFinished, [&] { ++finished; });
    edit->setFocus();
    edit->setText(u("x"));
    CommitActiveEdit();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(QApplication::focusWidget(), edit);

    view->setFocus();
    view->edit(model.index(0, 0));
    QWidget *editor = QApplication::focusWidget();
    auto *cellEditor = qobject_cast<QLineEdit *>(editor);
    ASSERT_NE(cellEditor, nullptr);
    cellEditor->setText(u("値"));
    CommitActiveEdit();
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), u("値"));
}

// A box's exit processing runs for what was typed whatever happens to the focus: a key that
// leaves the box in a window that is not active (no focus-out comes), a command of its window
// (a tool button takes no focus), Enter; once for one typed text, and not for text the program
// set. Before, the constraint editor's typed index placed its columns only on the focus-out, so
// on a loaded machine, where the window was not active when Tab came, the grid stayed empty.
TEST(OnEditExit, TypedTextIsTakenWhateverHappensToTheFocus)
{
    QWidget window, other;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit;
    auto *combo = new QComboBox;
    combo->setEditable(true);
    layout->addWidget(edit);
    layout->addWidget(combo);
    layout->addWidget(new QLineEdit);
    QStringList taken;
    OnEditExit(edit, &window, [&] { taken << u("edit:") + edit->text(); });
    OnEditExit(combo->lineEdit(), &window, [&] { taken << u("combo:") + combo->currentText(); });
    window.show();
    other.show();
    struct Case {
        const char *what;
        bool active;                      // the window is the active one
        std::function<void()> act;        // after "ab" typed into the box
        QStringList expected;
    };
    auto typeInto = [](QWidget *box) { QTest::keyClicks(box, u("ab")); };
    const QList<Case> cases = {
        {"Tab in an active window", true, [&] { typeInto(edit); QTest::keyClick(edit, Qt::Key_Tab); }, {u("edit:ab")}},
        {"Tab in a window that is not active", false, [&] { typeInto(edit); QTest::keyClick(edit, Qt::Key_Tab); }, {u("edit:ab")}},
        {"Tab in a combo box of a window that is not active", false, [&] { typeInto(combo); QTest::keyClick(combo, Qt::Key_Tab); }, {u("combo:ab")}},
        {"Enter", false, [&] { typeInto(edit); QTest::keyClick(edit, Qt::Key_Return); }, {u("edit:ab")}},
        {"a command of the window, the focus left in the box", true, [&] { typeInto(combo); CommitActiveEdit(); }, {u("combo:ab")}},
        {"a command of a window that is not active", false, [&] { typeInto(edit); TakeTypedText(&window); }, {u("edit:ab")}},
        {"Tab, then a command", true, [&] { typeInto(edit); QTest::keyClick(edit, Qt::Key_Tab); TakeTypedText(&window); }, {u("edit:ab")}},
        {"text the program set, then a command", false, [&] { edit->setText(u("set")); TakeTypedText(&window); }, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        QApplication::setActiveWindow(k.active ? &window : &other);
        edit->setFocus();
        edit->clear();
        combo->setEditText(QString());
        QApplication::processEvents();
        taken.clear();
        QWidget *box = QString::fromUtf8(k.what).contains(u("combo")) ? static_cast<QWidget *>(combo) : edit;
        box->setFocus();
        QApplication::processEvents();
        k.act();
        QApplication::processEvents();
        EXPECT_EQ(taken, k.expected);
        if (k.expected.isEmpty())
            continue;
        // Nothing more for the same text when the box loses the focus or a command comes later.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(box, &out);
        TakeTypedText(&window);
        QApplication::processEvents();
        EXPECT_EQ(taken, k.expected);
    }
}

} // namespace

namespace {

// The short forms read the global option records.
TEST(OptionReadingForms, FollowTheGlobalRecords)
{
    TkdOption &opt = TkdOption::Global();
    TScriptOption &script = TScriptOption::Global();
    const bool oldLower = opt.UseLowerName, oldNull = script.NullLine;
    opt.UseLowerName = true;
    EXPECT_EQ(QuoteIdentifier(u("emp")), u("\"emp\""));
    EXPECT_EQ(QuoteNameList(u("s.t"), false, u(".")), u("\"s\".\"t\""));
    opt.UseLowerName = false;
    EXPECT_EQ(QuoteIdentifier(u("emp")), u("emp"));
    EXPECT_EQ(QuoteNameList(u("s.T"), false, u(".")), u("s.\"T\""));
    QStringList lines{u("a"), u(""), u("b")};
    script.NullLine = false;
    RemoveBlankLines(lines);
    EXPECT_EQ(lines.size(), 3);
    script.NullLine = true;
    RemoveBlankLines(lines);
    EXPECT_EQ(lines, (QStringList{u("a"), u("b")}));
    opt.UseLowerName = oldLower;
    script.NullLine = oldNull;
}

} // namespace

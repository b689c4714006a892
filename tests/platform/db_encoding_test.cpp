// Text that the client encoding would change on its way to the server is refused before
// anything is sent, on every path; text that survives is stored exactly as given.
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/db_fixture.h"
#include "support/scoped_env.h"

#include <functional>

namespace {

using dbtest::DbTest;

class DbEncoding : public DbTest {
protected:
    void useEncoding(const char *encoding)
    {
        FDb.execute(QStringLiteral("SET CLIENT_ENCODING TO '%1'").arg(QLatin1String(encoding)));
        ASSERT_EQ(FDb.clientEncoding(), QLatin1String(encoding));
    }
    // The stored texts, read in UTF-8 on the fixture's own connection.
    QString stored(const QString &sql) { return scalar(sql.arg(schema())); }
};

// The characters that Shift_JIS (as the server converts it) turns into others.
const char16_t *const kChangedInSjis[] = {u"¥", u"‾", u"〜", u"−", u"‖", u"¢", u"£", u"¬", u"—"};

TEST_F(DbEncoding, SjisRefusesEveryCharacterItWouldChangeAndNamesIt)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (v text)"));
    useEncoding("SJIS");
    for (const char16_t *ch : kChangedInSjis) {
        const QString c = QString::fromUtf16(ch);
        db::Query q(&FDb);
        q.setSql(QStringLiteral("INSERT INTO t VALUES (:v)"));
        q.param(0).setAsString(QStringLiteral("ab\nc") + c);
        try {
            q.execute();
            ADD_FAILURE() << c.toStdString() << ": accepted";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.kind, db::Error::Kind::Refused);
            EXPECT_TRUE(e.message.contains(QStringLiteral("「") + c + QStringLiteral("」"))) << e.message.toStdString();
            EXPECT_TRUE(e.message.contains(QStringLiteral("2 行 2 文字目"))) << e.message.toStdString();
            EXPECT_TRUE(e.message.contains(QStringLiteral("SJIS"))) << e.message.toStdString();
        }
    }
    // Their full-width look-alikes, which SJIS holds, pass and are stored as given.
    const QString safe = QStringLiteral("＼～－∥￠￡￢―①ｱ");
    db::Query q(&FDb);
    q.setSql(QStringLiteral("INSERT INTO t VALUES (:v)"));
    q.param(0).setAsString(safe);
    q.execute();
    useEncoding("UTF8");
    EXPECT_EQ(stored(QStringLiteral("SELECT string_agg(v, '') FROM %1.t")), safe);
}

TEST_F(DbEncoding, CharactersTheServersOwnTableChangesAreRefusedToo)
{
    // glibc's tables keep these, the server's conversion does not.
    FDb.execute(QStringLiteral("CREATE TABLE t (v text)"));
    struct Case { const char *encoding; QString text; QString becomes; };
    const Case cases[] = {
        {"SHIFT_JIS_2004", QStringLiteral("¥"), QStringLiteral("\\")},
        {"SHIFT_JIS_2004", QStringLiteral("～"), QStringLiteral("~")},
        {"EUC_JIS_2004", QStringLiteral("￥"), QStringLiteral("¥")},
        {"BIG5", QStringLiteral("～"), QStringLiteral("∼")},
        {"BIG5", QStringLiteral("￡"), QStringLiteral("£")},
    };
    for (const Case &c : cases) {
        useEncoding(c.encoding);
        db::Query q(&FDb);
        q.setSql(QStringLiteral("INSERT INTO t VALUES (:v)"));
        q.param(0).setAsString(QStringLiteral("a") + c.text);
        try {
            q.execute();
            ADD_FAILURE() << c.encoding << " " << c.text.toStdString() << ": accepted";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.kind, db::Error::Kind::Refused);
            EXPECT_TRUE(e.message.contains(QStringLiteral("「%1」").arg(c.becomes))) << e.message.toStdString();
            EXPECT_TRUE(e.message.contains(QStringLiteral("1 行 2 文字目"))) << e.message.toStdString();
        }
    }
    useEncoding("UTF8");
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("0"));
}

// Under SJIS, which turns ¥ into \: a statement's text, a parameter and COPY (data and
// statement) refuse it and send nothing; a value typed into a result's record, edited or
// appended, is held and written in UTF-8, as every data set writes its rows, and is stored as
// typed. Before, the typed value was encoded in the session's encoding and refused.
TEST_F(DbEncoding, EveryPathRefusesAChangedCharacterOrStoresItExactly)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int, v text)"));
    FDb.execute(QStringLiteral("INSERT INTO t VALUES (1, 'one')"));
    useEncoding("SJIS");
    const QString yen = QStringLiteral("C:¥temp");
    struct Case { const char *path; std::function<void()> run; };
    const Case cases[] = {
        {"statement text", [&] { FDb.execute(QStringLiteral("INSERT INTO t VALUES (2, '%1')").arg(yen)); }},
        {"query text", [&] {
             db::Query q(&FDb);
             q.setSql(QStringLiteral("UPDATE t SET v = '%1'").arg(yen));
             q.execute();
         }},
        {"parameter", [&] {
             db::Query q(&FDb);
             q.setSql(QStringLiteral("UPDATE t SET v = :v"));
             q.param(0).setAsString(yen);
             q.execute();
         }},
        {"COPY data", [&] {
             FDb.copyIn(QStringLiteral("COPY t FROM STDIN"), [&](QByteArray &out) {
                 out = FDb.encode(QStringLiteral("4\t%1\n").arg(yen));
                 return false;
             });
         }},
        {"COPY statement", [&] {
             FDb.copyIn(QStringLiteral("COPY t FROM STDIN WITH (NULL '%1')").arg(yen), [&](QByteArray &out) {
                 out = "5\tx\n";
                 return false;
             });
         }},
    };
    for (const Case &c : cases) {
        try {
            c.run();
            ADD_FAILURE() << c.path << ": accepted";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.kind, db::Error::Kind::Refused) << c.path << ": " << e.message.toStdString();
            EXPECT_TRUE(e.message.contains(QStringLiteral("「¥」"))) << c.path << ": " << e.message.toStdString();
        }
    }
    EXPECT_EQ(stored(QStringLiteral("SELECT string_agg(id || '=' || v, ';' ORDER BY id) FROM %1.t")), QStringLiteral("1=one"));
    {
        db::Query q(&FDb);
        q.setSql(QStringLiteral("SELECT id, v FROM t"));
        q.open();
        q.edit();
        q.field(1).setAsString(yen);
        EXPECT_EQ(q.field(1).asString(), yen);
        q.post();
        q.append();
        q.field(0).setAsInteger(3);
        q.field(1).setAsString(yen);
        q.post();
        EXPECT_EQ(q.valueString(1, 1), yen);
    }
    EXPECT_EQ(FDb.clientEncoding(), QStringLiteral("SJIS")) << "the user's encoding stands";
    useEncoding("UTF8");
    EXPECT_EQ(stored(QStringLiteral("SELECT string_agg(id || '=' || v, ';' ORDER BY id) FROM %1.t")),
              QStringLiteral("1=C:¥temp;3=C:¥temp"));
}

TEST_F(DbEncoding, EveryClientEncodingStoresWhatItAcceptsExactly)
{
    // A sample per script and the characters that encodings like to fold: for each client
    // encoding, each sample is either refused or stored exactly as given, never changed.
    const QStringList samples = {
        QStringLiteral("plain ASCII ~\\"), QStringLiteral("日本語のテキスト"), QStringLiteral("ｶﾀｶﾅ①Ⅱ㈱"),
        QStringLiteral("¥‾〜−‖¢£¬—"), QStringLiteral("～－∥￠￡￢―＼"), QStringLiteral("àéîõüßÆ"),
        QStringLiteral("čšžłőű"), QStringLiteral("€‚„…†‰"), QStringLiteral("Привет Ґґ"),
        QStringLiteral("Ελληνικά"), QStringLiteral("ภาษาไทย"), QStringLiteral("한국어"),
        QStringLiteral("简体中文"), QStringLiteral("繁體中文"), QStringLiteral("𠮷野家"), QStringLiteral("髙﨑"),
    };
    const char *encodings[] = {"UTF8", "SQL_ASCII", "SJIS", "EUC_JP", "EUC_JIS_2004", "SHIFT_JIS_2004",
                               "LATIN1", "LATIN2", "LATIN9", "WIN1250", "WIN1251", "WIN1252", "WIN874",
                               "EUC_KR", "EUC_CN", "EUC_TW", "BIG5", "GBK", "GB18030", "UHC", "KOI8R",
                               "KOI8U", "ISO_8859_5", "ISO_8859_7"};
    FDb.execute(QStringLiteral("CREATE TABLE t (enc text, i int, v text)"));
    QMap<QString, QStringList> accepted;
    for (const char *enc : encodings) {
        useEncoding(enc);
        int acceptedHere = 0;
        for (int i = 0; i < samples.size(); ++i) {
            db::Query q(&FDb);
            q.setSql(QStringLiteral("INSERT INTO t VALUES (:e, :i, :v)"));
            q.param(0).setAsString(QLatin1String(enc));
            q.param(1).setAsInteger(i);
            q.param(2).setAsString(samples[i]);
            try {
                q.execute();
                ++acceptedHere;
            } catch (const db::Error &e) {
                // Refused here, or by the server as a character it cannot convert: never changed.
                EXPECT_TRUE(e.kind == db::Error::Kind::Refused || e.sqlState == QLatin1String("22P05"))
                    << enc << " " << samples[i].toStdString() << ": " << e.message.toStdString();
            }
        }
        EXPECT_GE(acceptedHere, 1) << enc; // ASCII at least
    }
    useEncoding("UTF8");
    db::Query q(&FDb);
    q.setSql(QStringLiteral("SELECT enc, i, v FROM t ORDER BY enc, i"));
    q.open();
    int rows = 0;
    for (; !q.eof(); q.next(), ++rows)
        EXPECT_EQ(q.field(2).asString(), samples[q.field(1).asInteger()]) << q.field(0).asString().toStdString();
    EXPECT_GT(rows, int(std::size(encodings)));
    // The Japanese encodings hold Japanese text.
    for (const char *enc : {"SJIS", "EUC_JP", "EUC_JIS_2004", "SHIFT_JIS_2004"})
        EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM t WHERE enc = '%1' AND i = 1").arg(QLatin1String(enc))),
                  QStringLiteral("1"))
            << enc;
}

// A session speaks UTF-8 with the layer whatever the environment and "CharacterSet" say, so
// every value comes in as the server holds it; "CharacterSet" names the characters a text sent
// must keep. With SJIS: '¥100' and '10時〜12時' read as themselves (not "\100" and U+FF5E), a
// value holding a character SJIS would change is refused with the character named instead of
// being written back as another, and one SJIS keeps is stored exactly. Before, the session ran
// in SJIS: those values came in as other characters and went back so, without a word.
TEST_F(DbEncoding, ASessionReadsInUtf8AndChecksWhatItSendsAgainstItsCharacterSet)
{
    exec(QStringLiteral("CREATE TABLE %1.c (id int PRIMARY KEY, v text, n int); "
                        "INSERT INTO %1.c VALUES (1, '¥100', 0), (2, '10時〜12時', 0), (3, 'a¦b‾c', 0), (4, 'plain', 0)")
             .arg(schema()));
    const QStringList read = {QStringLiteral("¥100"), QStringLiteral("10時〜12時"), QStringLiteral("a¦b‾c"), QStringLiteral("plain")};
    const testsupport::ScopedEnv clientEncoding("PGCLIENTENCODING", "SJIS");
    struct Case {
        const char *characterSet;
        bool refusesYen; // a text holding ¥ is refused
    };
    for (const Case &k : {Case{"SJIS", true}, Case{"euc_jp", true}, Case{"UTF8", false}, Case{"", false}}) {
        const std::string what = k.characterSet;
        db::Connection c;
        dbtest::setSandboxParams(c);
        c.setParam(QStringLiteral("CharacterSet"), QLatin1String(k.characterSet));
        ASSERT_NO_THROW(c.open()) << what;
        c.execute(QStringLiteral("SET search_path TO %1, public").arg(schema()));
        EXPECT_EQ(c.clientEncoding(), QStringLiteral("UTF8")) << what;
        db::Query q(&c);
        q.setSql(QStringLiteral("SELECT id, v, n FROM c ORDER BY id"));
        q.open();
        QStringList values;
        for (; !q.eof(); q.next())
            values << q.field(1).asString();
        EXPECT_EQ(values, read) << what;
        // A change of another column of the ¥ row is stored; the row's text stays.
        q.first();
        q.edit();
        q.field(2).setAsInteger(7);
        EXPECT_NO_THROW(q.post()) << what;
        EXPECT_EQ(scalar(QStringLiteral("SELECT v || n FROM %1.c WHERE id = 1").arg(schema())), QStringLiteral("¥1007")) << what;
        // The values read, written back into another row: as themselves, or refused and named.
        for (int i = 0; i < read.size(); ++i) {
            db::Query ins(&c);
            ins.setSql(QStringLiteral("UPDATE c SET v = :v WHERE id = 4"));
            ins.param(0).setAsString(read[i]);
            const bool carried = !(k.refusesYen && (read[i].contains(u'¥') || read[i].contains(u'〜') || read[i].contains(u'¦')));
            try {
                ins.execute();
                EXPECT_TRUE(carried) << what << " " << read[i].toStdString() << ": stored";
                EXPECT_EQ(scalar(QStringLiteral("SELECT v FROM %1.c WHERE id = 4").arg(schema())), read[i]) << what;
            } catch (const db::Error &e) {
                EXPECT_FALSE(carried) << what << " " << read[i].toStdString() << ": " << e.message.toStdString();
                EXPECT_EQ(e.kind, db::Error::Kind::Refused) << what;
                EXPECT_TRUE(e.message.contains(QString::fromLatin1(QByteArray(k.characterSet).toUpper())))
                    << e.message.toStdString();
            }
        }
        exec(QStringLiteral("UPDATE %1.c SET v = 'plain' WHERE id = 4; UPDATE %1.c SET n = 0").arg(schema()));
    }
    // A name that is no encoding is refused before anything is sent.
    db::Connection bad;
    dbtest::setSandboxParams(bad);
    bad.setParam(QStringLiteral("CharacterSet"), QStringLiteral("NO_SUCH_SET"));
    try {
        bad.open();
        ADD_FAILURE() << "opened";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.kind, db::Error::Kind::Refused);
        EXPECT_TRUE(e.message.contains(QStringLiteral("NO_SUCH_SET"))) << e.message.toStdString();
    }
}

// A value that begins with U+FEFF is that character and the rest: read, shown and written back
// whole, in any column and by every path of the layer. Before, the UTF-8 decoder took it for a
// byte-order mark and dropped it: the value came in without it and went back so.
TEST_F(DbEncoding, AValueThatBeginsWithAByteOrderMarkKeepsIt)
{
    exec(QStringLiteral("CREATE TABLE %1.m (id int PRIMARY KEY, v text, n int, a text[]); "
                        "INSERT INTO %1.m VALUES (1, E'\\uFEFFabc', 0, ARRAY[E'\\uFEFF', 'x']), (2, E'\\uFEFF\\uFEFF', 0, NULL), "
                        "(3, E'\\uFEFF', 0, NULL), (4, E'a\\uFEFF', 0, NULL), (5, E'\\uFEFF日本', 0, NULL)")
             .arg(schema()));
    const QChar bom(0xFEFF);
    const QStringList expected = {QString(bom) + QStringLiteral("abc"), QString(bom) + bom, QString(bom),
                                  QStringLiteral("a") + bom, QString(bom) + QStringLiteral("日本")};
    db::Query q(&FDb);
    q.setSql(QStringLiteral("SELECT id, v, n, a, v AS w FROM m ORDER BY id"));
    q.open();
    QStringList values, shown;
    for (; !q.eof(); q.next()) {
        values << q.field(1).asString();
        shown << q.displayText(q.recNo() - 1, 4);
    }
    EXPECT_EQ(values, expected);
    EXPECT_EQ(shown, expected);
    q.first();
    EXPECT_EQ(q.field(3).asString(), QStringLiteral("{\uFEFF,x}"));
    // Each value written back as read into its own row, and another column changed beside it.
    for (int i = 0; i < expected.size(); ++i) {
        q.setRecNo(i + 1);
        q.edit();
        q.field(1).setAsString(q.field(1).asString());
        q.field(2).setAsInteger(i + 10);
        ASSERT_NO_THROW(q.post()) << i;
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(encode(convert_to(v, 'UTF8'), 'hex') || '/' || n, ' ' ORDER BY id) FROM %1.m")
                         .arg(schema())),
              QStringLiteral("efbbbf616263/10 efbbbfefbbbf/11 efbbbf/12 61efbbbf/13 efbbbfe697a5e69cac/14"));
}

} // namespace

// Rows handed over one at a time while the server sends them, a result a row
// (Connection::streamRows) or as COPY data (streamCopyRows), each test on both: values and
// NULLs as a query reads them, one statement in one round trip, a stop or a failure that
// leaves the connection and the caller's block usable, and no second call while it runs.
#include "platform/db/dbquery.h"
#include "support/qstring_printer.h"
#include "platform/db_fixture.h"
#include "support/testdb.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// The parameter: whether the rows come as COPY data.
class DbStream : public dbtest::DbTest, public ::testing::WithParamInterface<bool> {
protected:
    static bool Copy() { return GetParam(); }
    qint64 stream(const QString &sql, const db::Connection::RowSink &row, const std::function<bool()> &beforeWait = {})
    {
        return Copy() ? FDb.streamCopyRows(sql, row, beforeWait) : FDb.streamRows(sql, row, beforeWait);
    }
    // Every row as "a|b|…", NULL written as "∅".
    QStringList streamAll(const QString &sql)
    {
        QStringList rows;
        stream(sql, [&](const db::RowView &r) {
            QStringList values;
            for (int i = 0; i < r.fieldCount(); ++i)
                values << (r.isNull(i) ? QStringLiteral("∅") : r.text(i));
            rows << values.join(u'|');
            return true;
        });
        return rows;
    }
};

INSTANTIATE_TEST_SUITE_P(Transports, DbStream, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "CopyData" : "RowByRow"; });

TEST_P(DbStream, RowsComeInOrderWithTheirValuesInOneRoundTrip)
{
    // Values that repeat down a column, change back and forth, and NULL beside an empty text:
    // each row shows its own value, however the texts of equal values are shared.
    FDb.execute(QStringLiteral("CREATE TABLE s (id int, k text, v text)"));
    FDb.execute(QStringLiteral("INSERT INTO s VALUES (1, '表', 'a'), (2, '表', 'a'), (3, '裏', 'b'), "
                               "(4, '表', NULL), (5, '表', ''), (6, NULL, 'b')"));
    QStringList seen;
    FDb.setStatementObserver([&](const QString &sql) { seen << sql; });
    const qint64 trips = FDb.roundTrips();
    const QString select = QStringLiteral("SELECT id, k, v FROM s ORDER BY id");
    const QStringList rows = streamAll(select);
    EXPECT_EQ(rows, (QStringList{"1|表|a", "2|表|a", "3|裏|b", "4|表|∅", "5|表|", "6|∅|b"}));
    EXPECT_EQ(FDb.roundTrips() - trips, 1);
    EXPECT_EQ(seen, QStringList{Copy() ? QStringLiteral("COPY (\n") + select + QStringLiteral("\n) TO STDOUT") : select});
    EXPECT_FALSE(FDb.inTransaction());
    // An empty result hands over nothing and returns 0.
    EXPECT_EQ(stream(QStringLiteral("SELECT 1 WHERE false"), [](const db::RowView &) { return true; }), 0);
    // A SELECT that closes with a comment: the COPY around it still ends.
    EXPECT_EQ(streamAll(QStringLiteral("SELECT 'x' -- the last line")), QStringList{QStringLiteral("x")});
}

TEST_P(DbStream, TextsAreDecodedInTheClientEncoding)
{
    FDb.execute(QStringLiteral("SET CLIENT_ENCODING TO 'SJIS'"));
    EXPECT_EQ(streamAll(QStringLiteral("SELECT '日本語の名前', 'ｶﾅ'")), QStringList{QStringLiteral("日本語の名前|ｶﾅ")});
}

// A row's texts are its values byte for byte: values that differ only by a blank, by case, by
// quotes or by a dot stay apart although a run of equal values down a column shares one text,
// and NULL and the empty text both read as empty, in any client encoding.
TEST_P(DbStream, LookAlikeValuesKeepTheirOwnTextsThoughARunOfEqualOnesDownAColumnSharesOne)
{
    FDb.execute(QStringLiteral("CREATE TABLE n (id int, v text)"));
    FDb.execute(QStringLiteral("INSERT INTO n VALUES (1, 't'), (2, 't'), (3, 'T'), (4, 't '), (5, ' t'), (6, '\"t\"'), "
                               "(7, 't.x'), (8, 't'), (9, NULL), (10, ''), (11, '表 1'), (12, '表 1'), (13, 'ｶﾅ'), "
                               "(14, 'ｶﾅ'), (15, 'ｶﾅ'), (16, 'ｶﾅ'), (17, '表 1')"));
    for (const char *encoding : {"UTF8", "SJIS"}) {
        SCOPED_TRACE(encoding);
        FDb.execute(QStringLiteral("SET CLIENT_ENCODING TO '%1'").arg(QLatin1String(encoding)));
        QStringList direct;
        stream(QStringLiteral("SELECT v FROM n ORDER BY id"), [&](const db::RowView &r) {
            direct << r.text(0);
            return true;
        });
        const QStringList want{QStringLiteral("t"),   QStringLiteral("t"),   QStringLiteral("T"),
                               QStringLiteral("t "),  QStringLiteral(" t"),  QStringLiteral("\"t\""),
                               QStringLiteral("t.x"), QStringLiteral("t"),   QString(),
                               QString(),             QStringLiteral("表 1"), QStringLiteral("表 1"),
                               QStringLiteral("ｶﾅ"),  QStringLiteral("ｶﾅ"),  QStringLiteral("ｶﾅ"),
                               QStringLiteral("ｶﾅ"),  QStringLiteral("表 1")};
        EXPECT_EQ(direct, want);
        // The rows of a run hold one text, not a copy each; a value met again after another
        // never takes the older run's text.
        EXPECT_TRUE(direct[14].isSharedWith(direct[13]));
        EXPECT_TRUE(direct[15].isSharedWith(direct[13]));
        EXPECT_FALSE(direct[16].isSharedWith(direct[11]));
        // The same after a long stretch of values that all differ (as names down a list do):
        // every value reads as itself, and a run that comes then shares from its second row.
        QStringList changing;
        stream(QStringLiteral("SELECT CASE WHEN g BETWEEN 11 AND 14 THEN 'ｚ' ELSE 'n' || g END "
                              "FROM generate_series(1, 17) g ORDER BY g"),
               [&](const db::RowView &r) {
                   changing << r.text(0);
                   return true;
               });
        QStringList wantChanging;
        for (int g = 1; g <= 17; ++g)
            wantChanging << (g >= 11 && g <= 14 ? QStringLiteral("ｚ") : QStringLiteral("n%1").arg(g));
        EXPECT_EQ(changing, wantChanging);
        EXPECT_TRUE(changing[12].isSharedWith(changing[11]));
        EXPECT_TRUE(changing[13].isSharedWith(changing[11]));
    }
}

// Values the COPY text format writes with escapes (TAB, line ends, backslashes, the text \N
// beside NULL, control characters), next to characters whose second byte is a backslash in
// SJIS (ソ, 表, 能), first and last values empty or NULL, and one long value: each reads as
// the value itself, in every client encoding, from a UTF-8 database and from an EUC_JP one.
TEST_P(DbStream, ValuesThatNeedEscapesReadAsThemselvesInEveryEncoding)
{
    const QStringList values{QStringLiteral("a\tb"),
                             QStringLiteral("line 1\nline 2\r\n"),
                             QStringLiteral("back\\slash"),
                             QStringLiteral("ends with \\"),
                             QStringLiteral("\\N"),
                             QStringLiteral("N"),
                             QStringLiteral("\\\\N"),
                             QStringLiteral("\b\f\v\x01"),
                             QStringLiteral("ソ表能"),
                             QStringLiteral("ソ\t表\\能\\"),
                             QStringLiteral("\\ソ\\"),
                             QStringLiteral("\"t\".\"T\" "),
                             QString()};
    QString long_;
    for (int i = 0; i < 2000; ++i)
        long_ += QStringLiteral("表\t\\%1\n").arg(i);
    // Each value as a literal (standard_conforming_strings is on: a backslash is itself).
    auto literal = [](QString v) { return u'\'' + v.replace(u'\'', QStringLiteral("''")) + u'\''; };
    QString select = QStringLiteral("SELECT ''::text, ") + literal(long_);
    for (const QString &v : values)
        select += QStringLiteral(", ") + literal(v);
    select += QStringLiteral(", NULL::text");
    const QString eucJp = testdb::uniqueName(QStringLiteral("vantor_stream_euc"));
    testdb::exec(testdb::connect().get(),
                 QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'EUC_JP' LC_COLLATE 'C' LC_CTYPE 'C'").arg(eucJp));
    struct Cleanup {
        QString name;
        ~Cleanup() { testdb::dropDatabase(name); }
    } cleanup{eucJp};
    db::Connection euc;
    dbtest::setSandboxParams(euc);
    euc.setParam(QStringLiteral("Database"), eucJp);
    euc.open();
    for (db::Connection *c : {&FDb, &euc}) {
        // The server converts an EUC_JP database's texts to these; a UTF-8 one's to all.
        // (SHIFT_JIS_2004 has no backslash: the statement could not be sent.)
        const std::vector<const char *> encodings =
            c == &euc ? std::vector<const char *>{"UTF8", "SJIS", "EUC_JP"}
                      : std::vector<const char *>{"UTF8", "SJIS", "EUC_JP", "EUC_JIS_2004"};
        for (const char *encoding : encodings) {
            SCOPED_TRACE(std::string(c == &euc ? "EUC_JP database, client " : "UTF-8 database, client ") + encoding);
            c->execute(QStringLiteral("SET CLIENT_ENCODING TO '%1'").arg(QLatin1String(encoding)));
            QStringList texts;
            QList<bool> nulls;
            const db::Connection::RowSink take = [&](const db::RowView &r) {
                for (int i = 0; i < r.fieldCount(); ++i) {
                    texts << r.text(i);
                    nulls << r.isNull(i);
                }
                return true;
            };
            const qint64 rows = Copy() ? c->streamCopyRows(select, take) : c->streamRows(select, take);
            ASSERT_EQ(rows, 1);
            ASSERT_EQ(texts.size(), values.size() + 3);
            EXPECT_EQ(texts.first(), QString());
            EXPECT_FALSE(nulls.first()) << "the empty text is no NULL";
            EXPECT_EQ(texts.at(1), long_);
            for (int i = 0; i < values.size(); ++i) {
                EXPECT_EQ(texts.at(i + 2), values.at(i)) << i;
                EXPECT_FALSE(nulls.at(i + 2)) << i;
            }
            EXPECT_TRUE(nulls.last());
            EXPECT_EQ(texts.last(), QString());
        }
    }
}

TEST_P(DbStream, AStopOrAFailureLeavesTheConnectionAndTheCallersBlockUsable)
{
    FDb.setErrorFilter(false);
    FDb.execute(QStringLiteral("CREATE TABLE k (id int)"));
    const QString many = QStringLiteral("SELECT g FROM generate_series(1, 200000) g");
    const QString failing = QStringLiteral("SELECT 10 / (3 - g) FROM generate_series(1, 5) g");
    struct Case { const char *name; bool inBlock; };
    for (const Case c : {Case{"outside a block", false}, Case{"inside the caller's block", true}}) {
        SCOPED_TRACE(c.name);
        if (c.inBlock) {
            FDb.startTransaction();
            FDb.execute(QStringLiteral("INSERT INTO k VALUES (1)"));
        }
        // The sink stops after three rows: the rest is not handed over.
        int handed = 0;
        const qint64 rows = stream(many, [&](const db::RowView &) { return ++handed < 3; });
        EXPECT_EQ(handed, 3);
        EXPECT_EQ(rows, 3);
        EXPECT_EQ(value(QStringLiteral("SELECT 41 + 1")), QStringLiteral("42"));
        // A failure after the first rows: the rows before it came, then the error.
        QStringList before;
        try {
            stream(failing, [&](const db::RowView &r) { before << r.text(0); return true; });
            ADD_FAILURE() << "no error";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.sqlState, QStringLiteral("22012"));
        }
        EXPECT_EQ(before, (QStringList{"5", "10"}));
        // An exception of the sink passes on; the statement is given up.
        EXPECT_THROW(stream(many, [](const db::RowView &) -> bool { throw std::runtime_error("sink"); }),
                     std::runtime_error);
        EXPECT_FALSE(FDb.isBusy());
        EXPECT_EQ(value(QStringLiteral("SELECT 'next'")), QStringLiteral("next"));
        if (c.inBlock) {
            EXPECT_TRUE(FDb.inTransaction());
            EXPECT_EQ(FDb.transactionState(), db::TransactionState::InBlock);
            EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM k")), QStringLiteral("1"));
            FDb.commit();
            EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM k")), QStringLiteral("1"));
        }
    }
}

TEST_P(DbStream, AStopBeforeTheFirstRowCancelsASlowStatement)
{
    // The server takes 30 s before its first row; the caller gives up at the first wait.
    QElapsedTimer clock;
    clock.start();
    int waits = 0;
    const qint64 rows = stream(
        QStringLiteral("SELECT pg_sleep(30), 1"), [](const db::RowView &) { return true; },
        [&] { return ++waits < 1; });
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(waits, 1);
    EXPECT_LT(clock.elapsed(), 30000) << "the statement's 30 s ran out";
    EXPECT_EQ(value(QStringLiteral("SELECT 'after'")), QStringLiteral("after"));
}

TEST_P(DbStream, TheConnectionTakesNoOtherCallWhileRowsAreHandedOver)
{
    FDb.setErrorFilter(false);
    std::optional<db::Error::Kind> refused;
    stream(QStringLiteral("SELECT g FROM generate_series(1, 3) g"), [&](const db::RowView &) {
        try {
            FDb.execute(QStringLiteral("SELECT 1"));
        } catch (const db::Error &e) {
            refused = e.kind;
        }
        return false;
    });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, db::Error::Kind::Refused);
    EXPECT_EQ(value(QStringLiteral("SELECT 'free again'")), QStringLiteral("free again"));
}

} // namespace

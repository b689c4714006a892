// The rows that statements pack into JSON, read by the program's one reader, against Qt's
// JSON parser reading the same text the way the rows were read before: every value, every
// NULL, every empty row and every text that is not JSON come out the same. scripts/fuzz.sh
// compares the two on any text (fuzz/jsonrows_fuzz.cpp).
#include "platform/json_rows.h"
#include "platform/textcodec.h"
#include "support/qt_json_rows.h"
#include "support/qstring_printer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QList<jsonrows::TRow> QtRows(const QString &json)
{
    QList<jsonrows::TRow> rows;
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array())
        rows << qtjsonrows::Row(v.toArray());
    return rows;
}

// Equal rows: the same values, NULL where NULL, and a null text where the other has one.
void ExpectSameRows(const QList<jsonrows::TRow> &mine, const QList<jsonrows::TRow> &qt, const QString &json)
{
    ASSERT_EQ(mine.size(), qt.size()) << json.toStdString();
    for (qsizetype r = 0; r < mine.size(); ++r) {
        ASSERT_EQ(mine[r].size(), qt[r].size()) << json.toStdString();
        for (qsizetype c = 0; c < mine[r].size(); ++c) {
            EXPECT_EQ(mine[r][c].has_value(), qt[r][c].has_value()) << json.toStdString() << " column " << c;
            if (mine[r][c] && qt[r][c]) {
                EXPECT_EQ(*mine[r][c], *qt[r][c]) << json.toStdString() << " column " << c;
                EXPECT_EQ(mine[r][c]->isNull(), qt[r][c]->isNull()) << json.toStdString() << " column " << c;
            }
        }
    }
}

TEST(JsonRows, RowsReadAsQtsParserReadThem)
{
    const QStringList texts = {
        // What json_agg of json_build_array gives, with its line breaks.
        QStringLiteral("[[\"id\", \"integer\", true, null, \"\", 1], \n [\"name\", \"text\", false, \"'x'::text\", \"\", 2]]"),
        QStringLiteral("[[\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\", \"\\u0001\\u001f\\u00e9\\u3042\", \"\\ud83d\\ude00\", \"表 1\"]]"),
        QStringLiteral("[[0, -1, 42, 9007199254740991, -9007199254740991, 1.5, -0.5, 2.0, 1e3, 1E+2, 25e-1, -0, 1e400]]"),
        QStringLiteral("[[[1, 2], {\"a\": [1, {\"b\": null}]}, [], {}, \"after\"]]"),
        QStringLiteral("[[], [null], [true], [\"\"]]"),
        QStringLiteral("[1, \"x\", null, {\"a\": 1}, [\"row\"]]"),
        QStringLiteral("  [ [ \"spaced\" , 1 ] ]  "),
        QStringLiteral("[]"),
        QString(),
        QStringLiteral(""),
        QStringLiteral("null"),
        QStringLiteral("{\"a\": 1}"),
        QStringLiteral("[[\"unterminated]]"),
        QStringLiteral("[[\"x\"]] trailing"),
        QStringLiteral("[[\"bad \\q escape\"]]"),
        QStringLiteral("[[\"tab\tinside\"]]"),
        QStringLiteral("[[1,]]"),
        QStringLiteral("[[01]]"),
        QStringLiteral("[[tru]]"),
        QStringLiteral("[[\"x\" \"y\"]]"),
        QStringLiteral("[[\"\\u12\"]]"),
        QStringLiteral("[[1.]]"),
        QStringLiteral("[[-]]"),
        QStringLiteral("[[1e], [2]]"),
        QStringLiteral("[[.5, 1.e5, -01]]"),
        QStringLiteral("[[+1]]"),
        QStringLiteral("[[9223372036854775807, 9223372036854775808, -9223372036854775808, 0.0e0]]"),
        QStringLiteral("[[\"\\ud800 alone\", \"\\udc00\", \"\\ud800\\u0041\", \"\\ud83d\\ude00\\ud83d\"]]"),
        QStringLiteral("[[\"\\u12G4\"]]"),
        QStringLiteral("[[\"\\u+123\"]]"),
        QStringLiteral("[[\"\u0001 raw\"]]"),
        QStringLiteral("[[nul]]"),
        QStringLiteral("[[\"x\"]"),
        QStringLiteral("[[\"\\u 123\", \"\\u0x1f\", \"\\u-001\"]]"),
        QStringLiteral("\uFEFF[[\"after a byte-order mark\"]]"),
        QStringLiteral("[[\"\\[\\d\\)\\ \", \"\\é\"]]"),
        QStringLiteral("[[\"\\表\"]]"),
        QStringLiteral("\uFEFF\uFEFF[[1]]"),
        QStringLiteral("[[1]]\uFEFF"),
    };
    for (const QString &json : texts) {
        ExpectSameRows(jsonrows::Rows(json).value_or(QList<jsonrows::TRow>()), QtRows(json), json);
        // The same text as the UTF-8 bytes of a result: the rows of those bytes decoded as the
        // data layer decodes a value (a byte-order mark at the start stays), refused alike.
        const QByteArray utf8 = json.toUtf8();
        const QString decoded = textcodec::fromUtf8(utf8);
        const std::optional<QList<jsonrows::TRow>> bytes = jsonrows::RowsOfUtf8(utf8);
        EXPECT_EQ(bytes.has_value(), jsonrows::Rows(decoded).has_value()) << json.toStdString();
        ExpectSameRows(bytes.value_or(QList<jsonrows::TRow>()), jsonrows::Rows(decoded).value_or(QList<jsonrows::TRow>()), json);
    }
}

// Bytes read as UTF-8 give what their text decoded whole gives, also where they are not UTF-8
// (a database of SQL_ASCII passes any byte on): a sequence cut by a quote, a backslash or the
// end, a stray continuation byte, an overlong or surrogate form, bytes that are no UTF-8 at
// all, beside escapes and text beyond ASCII.
TEST(JsonRows, BytesReadAsTheirTextDecodedWhole)
{
    const QByteArray texts[] = {
        QByteArray("[[\"\xE8\xA1\xA8\xE3\x81\x82\", \"a\xF0\x9F\x98\x80" "b\"]]"),
        QByteArray("[[\"\xE8\xA1\", \"\xE8\\n\xA1\xA8\", \"\xE8\xA1\\u3042\"]]"),
        QByteArray("[[\"\x80\xBF\", \"\xC0\xAF\", \"\xED\xA0\x80\", \"\xFF\xFE\"]]"),
        QByteArray("[[\"\xA4\xA2\xA4\xA4 EUC-JP\", \"\x82\xA0 Shift_JIS\"]]"),
        QByteArray("[[\"cut at the end \xE3\x81"),
        QByteArray("[[\"\xE3\x81\"]]\xE3"),
        QByteArray("[[\xE3\x81\x82]]"),
        QByteArray("\xEF\xBB\xBF[[\"after a byte-order mark\"]]"),
        QByteArray("\xEF\xBB[[1]]"),
        QByteArray("[[\"\\\xC3\xA9\"]]"),
        // A byte-order mark that begins a string, or a run after an escape, is a character.
        QByteArray("[[\"\xEF\xBB\xBF+r\", \"a\\n\xEF\xBB\xBF\xEF\xBB\xBF" "b\"]]"),
        // Two marks before the text: the reader passes over one, the other is no JSON.
        QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[[\"x\"]]"),
    };
    for (const QByteArray &bytes : texts) {
        const QString text = textcodec::fromUtf8(bytes);
        const std::optional<QList<jsonrows::TRow>> mine = jsonrows::RowsOfUtf8(bytes);
        EXPECT_EQ(mine.has_value(), jsonrows::Rows(text).has_value()) << bytes.toHex().toStdString();
        ExpectSameRows(mine.value_or(QList<jsonrows::TRow>()), jsonrows::Rows(text).value_or(QList<jsonrows::TRow>()), text);
        const std::optional<jsonrows::TRow> row = jsonrows::RowOfUtf8(bytes.mid(1, bytes.size() - 2));
        EXPECT_EQ(row.has_value(), jsonrows::Row(textcodec::fromUtf8(bytes.mid(1, bytes.size() - 2))).has_value());
    }
    // The mark a value begins with is the server's character and stays (a comment that
    // begins with one is written back with it).
    const std::optional<QList<jsonrows::TRow>> marked = jsonrows::RowsOfUtf8("[[\"\xEF\xBB\xBF+r\"]]");
    ASSERT_TRUE(marked && marked->size() == 1 && marked->at(0).size() == 1);
    EXPECT_EQ(marked->at(0).at(0).value_or(QString()), QString(QChar(0xFEFF)) + QStringLiteral("+r"));
}

TEST(JsonRows, OneRowReadAsQtsParserReadIt)
{
    const QStringList texts = {
        QStringLiteral("[12345, \"owner\", \"r\", \"p\", null, \"コメント\", \"fillfactor=70\", true, false]"),
        QStringLiteral("[]"),
        QStringLiteral("[[1], {\"x\": 2}, 3]"),
        QString(),
        QStringLiteral("[1, 2"),
        QStringLiteral("[\"a\"] x"),
        QStringLiteral("{\"a\": 1}"),
    };
    for (const QString &json : texts) {
        const jsonrows::TRow mine = jsonrows::Row(json).value_or(jsonrows::TRow());
        const jsonrows::TRow qt = qtjsonrows::Row(QJsonDocument::fromJson(json.toUtf8()).array());
        ExpectSameRows({mine}, {qt}, json);
        EXPECT_EQ(jsonrows::RowOfUtf8(json.toUtf8()).has_value(), jsonrows::Row(json).has_value()) << json.toStdString();
        ExpectSameRows({jsonrows::RowOfUtf8(json.toUtf8()).value_or(jsonrows::TRow())}, {mine}, json);
    }
}

// Arrays and objects nested as deep as Qt's parser takes them (1024 levels) are read over;
// one level more and the text is refused as Qt refuses it, without the reader's recursion
// running away on a text of brackets.
TEST(JsonRows, NestingAsDeepAsQtTakesAndNoDeeper)
{
    for (const int depth : {1023, 1024, 1025, 100000}) {
        SCOPED_TRACE(depth);
        const QString rows = QString(depth, u'[') + QString(depth, u']');
        ExpectSameRows(jsonrows::Rows(rows).value_or(QList<jsonrows::TRow>()), QtRows(rows), QString::number(depth));
        EXPECT_EQ(jsonrows::Rows(rows).has_value(), depth <= 1024);
        EXPECT_EQ(jsonrows::RowsOfUtf8(rows.toUtf8()).has_value(), depth <= 1024);
        QString objects = QStringLiteral("[[");
        for (int i = 2; i < depth; ++i)
            objects += QStringLiteral("{\"a\":");
        objects += u'1' + QString(depth - 2, u'}') + QStringLiteral("]]");
        ExpectSameRows(jsonrows::Rows(objects).value_or(QList<jsonrows::TRow>()), QtRows(objects), QString::number(depth));
        EXPECT_EQ(jsonrows::Rows(objects).has_value(), depth <= 1024);
        EXPECT_EQ(jsonrows::RowsOfUtf8(objects.toUtf8()).has_value(), depth <= 1024);
        const QString row = QString(depth, u'[') + QString(depth, u']');
        EXPECT_EQ(jsonrows::Row(row).has_value(), depth <= 1024);
    }
}

} // namespace

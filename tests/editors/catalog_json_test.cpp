// The rows the catalog statements pack into JSON, read by the program's own reader, against
// Qt's JSON parser reading the same text the way the rows were read before: every value, every
// NULL, every empty row and every text that is not JSON come out the same.
#include "editors/catalog_lookup.h"
#include "editors/catalog_batch.h"
#include "support/qstring_printer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// How the rows read through QJsonDocument.
TCatalogRow QtRow(const QJsonArray &values)
{
    TCatalogRow row;
    for (const QJsonValue &v : values) {
        if (v.isNull() || v.isUndefined())
            row << std::nullopt;
        else if (v.isBool())
            row << QString(v.toBool() ? QLatin1Char('t') : QLatin1Char('f'));
        else if (v.isDouble())
            row << QString::number(v.toInteger());
        else
            row << v.toString();
    }
    return row;
}

QList<TCatalogRow> QtRows(const QString &json)
{
    QList<TCatalogRow> rows;
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array())
        rows << QtRow(v.toArray());
    return rows;
}

// Equal rows: the same values, NULL where NULL, and a null text where the other has one.
void ExpectSameRows(const QList<TCatalogRow> &mine, const QList<TCatalogRow> &qt, const QString &json)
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

TEST(CatalogJson, RowsReadAsQtsParserReadThem)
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
    };
    for (const QString &json : texts)
        ExpectSameRows(CatalogRowsOfJson(json), QtRows(json), json);
}

TEST(CatalogJson, OneRowReadAsQtsParserReadIt)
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
        const TCatalogRow mine = CatalogRowOfJson(json);
        const TCatalogRow qt = QtRow(QJsonDocument::fromJson(json.toUtf8()).array());
        ExpectSameRows({mine}, {qt}, json);
    }
}

// The keys of a batch reach the server as the JSON Qt wrote for them: names with quotes,
// backslashes, control characters and letters beyond ASCII read back whole.
TEST(CatalogJson, BatchKeysAreTheJsonOfEachNameWhole)
{
    const QList<TScriptBatchItem> items = {
        {QStringLiteral("public"), QString(), QStringLiteral("t")},
        {QStringLiteral("s \"q\""), QStringLiteral("tab\\le"), QStringLiteral("line\nbreak\t\u0001\u007f")},
        {QStringLiteral("スキーマ"), QStringLiteral("表"), QStringLiteral("emoji \U0001F600 end ")},
        {QString(), QString(), QString()},
    };
    const QJsonArray read = QJsonDocument::fromJson(CatalogBatchKeys(items).toUtf8()).array();
    ASSERT_EQ(read.size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject o = read.at(i).toObject();
        // Each member carries its own field of the item, whole.
        EXPECT_EQ(o.value(QLatin1String("s")).toString(), items[i].Schema) << "schema of item " << i;
        EXPECT_EQ(o.value(QLatin1String("t")).toString(), items[i].TableName) << "table of item " << i;
        EXPECT_EQ(o.value(QLatin1String("n")).toString(), items[i].ObjectName) << "object of item " << i;
    }
    EXPECT_EQ(CatalogBatchKeys({}), QStringLiteral("[]"));
}

} // namespace

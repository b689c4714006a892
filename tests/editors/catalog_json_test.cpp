// The keys and OIDs of a catalog batch reach the server as JSON that Qt reads back whole; the rows it
// sends back are read by the platform's reader (tests/platform/json_rows_test.cpp).
#include "editors/catalog_batch.h"
#include "support/qstring_printer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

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

// The OIDs of a block reach the server as a JSON array of their texts, each whole and in order.
TEST(CatalogJson, BatchOidsAreAJsonArrayOfTheirTexts)
{
    const QList<QStringList> lists = {{}, {QStringLiteral("16384")}, {QStringLiteral("1"), QStringLiteral("4294967295"), QStringLiteral("2")}};
    for (const QStringList &oids : lists) {
        const QJsonDocument read = QJsonDocument::fromJson(CatalogBatchOids(oids).toUtf8());
        ASSERT_TRUE(read.isArray()) << CatalogBatchOids(oids).toStdString();
        QStringList back;
        for (const QJsonValue &v : read.array())
            back << v.toString();
        EXPECT_EQ(back, oids);
    }
}

} // namespace

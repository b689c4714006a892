/*
 * Keeps one fixed table of label and key word pairs and answers lookups on it in both directions,
 * by ordinal and by text. The reverse search goes through the forward lookup, so both see the same
 * strings. Separate switch logic decides which ordinals are offered for a kind and section; it
 * doesn't consult the table, so a newly offered item needs a filled slot there as well.
 */
#include "core/kdrepdata.h"

namespace {
// One slot, found by its index alone: inserting or removing a row shifts every later item away
// from its TkdRepData ordinal.
struct TRepDataEntry {
    const char *Label;
    const char *KeyWord;
};
// Ordinal = position; reserved slots are empty.
constexpr TRepDataEntry kRepData[kRepDataCount] = {
    {"オブジェクト一覧", "OBJECT"},     // 0
    {"テーブル定義", "TABLE"},          // 1
    {"ビュー定義", "VIEW"},             // 2
    {"インデックス定義", "INDEX"},      // 3
    {"オブジェクトタイプ", "OBJECTTYPE"}, // 4
    {"連番", "SEQ"},                    // 5
    {"オブジェクト名", "OBJECTNAME"},   // 6
    {"スキーマ", "SCHEMA"},             // 7
    {"", ""}, {"", ""},                 // 8, 9
    {"作成者", "MAKER"},                // 10
    {"コメント", "COMMENT"},            // 11
    {"テーブル名", "TABLENAME"},        // 12
    {"格納タイプ", "STORAGETYPE"},      // 13
    {"表領域名", "STORAGE"},            // 14
    {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""},
    {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, // 15..31
    {"参照", "CROSS"},                  // 32
    {"被参照", "COVERCROSS"},           // 33
    {"", ""},                           // 34
    {"ビュー名", "VIEWNAME"},           // 35
    {"DDL文", "DDL"},                   // 36
    {"インデックス名", "INDEXNAME"},    // 37
    {"インデックスタイプ", "INDEXTYPE"}, // 38
    {"カラム名", "COLUMNNAME"},         // 39
    {"データ型", "DTYPE"},              // 40
    {"長さ", "LENGTH"},                 // 41
    {"精度", "SCALE"},                  // 42
    {"必須", "NOTNULL"},                // 43
    {"デフォルト値", "DEFAULT"},        // 44
    {"主キー", "PK"},                   // 45
    {"制約・索引名", "CONSTNAME"},      // 46
    {"制約・索引情報", "CONSTVALUE"},   // 47
    {"", ""}, {"", ""}, {"", ""}, {"", ""}, // 48..51
};
} // namespace

QString RepDataText(int Item, int Column)
{
    if (Item < 0 || Item >= kRepDataCount)
        return QString();
    // Any Column other than 0 selects the key word. The labels are Japanese, hence the UTF-8
    // decoding.
    return QString::fromUtf8(Column == 0 ? kRepData[Item].Label : kRepData[Item].KeyWord);
}

int RepDataIndex(const QString &Text, int Column)
{
    // Rising order decides ties among the reserved slots, whose texts are all equal.
    for (int i = 0; i < kRepDataCount; ++i)
        if (Text == RepDataText(i, Column))
            return i;
    // The same value as a real match on slot 0, so a caller can't tell "OBJECT" from an unknown
    // word by the result.
    return rtObject;
}

QList<int> RepDataKinds()
{
    return {rtObject, rtTable, rtView};
}

QList<int> RepDataOffered(int Kind, TRepSection Section)
{
    switch (Kind) {
    case rtObject:
        if (Section == rsHeader)
            return {rtObjectType, rtSchema};
        if (Section == rsBody1)
            return {rtSeq, rtObjectName, rtSchema, rtMaker, rtComment};
        return {};
    case rtTable:
        if (Section == rsHeader)
            return {rtSchema, rtComment, rtTableName, rtStorageType, rtTableSpace, rtCross, rtCoverCross};
        if (Section == rsBody1)
            return {rtSeq, rtComment, rtColumnName, rtDataType, rtDataLength, rtDataScale, rtNotNull,
                    rtDefaultValue, rtIsPrimaryKey};
        // Reached for rsBody2; tables are the one kind with items there.
        return {rtSeq, rtConstName, rtConstValue};
    case rtView:
        if (Section == rsHeader)
            return {rtSchema, rtComment, rtCross, rtCoverCross, rtViewName, rtDDL};
        if (Section == rsBody1)
            return {rtSeq, rtComment, rtColumnName, rtDataType, rtDataLength, rtDataScale, rtNotNull,
                    rtDefaultValue, rtIsPrimaryKey};
        return {};
    // rtIndex also lands here, although its slot has a label and key word.
    default:
        return {};
    }
}

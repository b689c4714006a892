#pragma once
// The report items: every fact a report definition can place in a sheet cell, each with the
// label the definition editor shows and the key word the definition files store. Three items
// double as the kinds of definition (object list, table, view). Ordinals are fixed: the
// files, the menus and the writers all name items by them, and the reserved slots (no label,
// no key word) keep the numbering of the others.
#include <QList>
#include <QString>

enum TkdRepData : quint8 {
    rtObject = 0, rtTable, rtView, rtIndex, rtObjectType, rtSeq, rtObjectName, rtSchema,
    rtCreateDate, rtUpdateDate, rtMaker, rtComment, rtTableName, rtStorageType, rtTableSpace,
    rtLogging, rtPctFree, rtPctUsed, rtIniTrans, rtMaxTrans, rtInitExtent, rtNextExtent,
    rtPctIncrease, rtMinExtent, rtMaxExtent, rtFreeLists, rtFreeGroup, rtBufferPool, rtCache,
    rtPartitionKey, rtInherits, rtWith, rtCross, rtCoverCross, rtRowMovement, rtViewName, rtDDL,
    rtIndexName, rtIndexType, rtColumnName, rtDataType, rtDataLength, rtDataScale, rtNotNull,
    rtDefaultValue, rtIsPrimaryKey, rtConstName, rtConstValue, rtIndexStatus, rtIndexMonStart,
    rtIndexMonEnd, rtIndexUsed,
};
inline constexpr int kRepDataCount = 52;

// Label (Column 0) and key word (Column 1) of an item; empty for a reserved slot and for an
// ordinal outside the table.
QString RepDataText(int Item, int Column);
inline QString RepDataLabel(int Item) { return RepDataText(Item, 0); }
inline QString RepDataKeyWord(int Item) { return RepDataText(Item, 1); }

// The first item from 0 upward whose label (Column 0) or key word (Column 1) equals Text
// exactly (case-sensitive, no trimming); 0 (rtObject) when none does. An empty Text finds the
// first reserved slot, 8.
int RepDataIndex(const QString &Text, int Column);

// The sections of a definition: header cells, body 1 (one record per column or listed
// object) and body 2 (one record per constraint or index; table definitions only).
enum TRepSection { rsHeader = 0, rsBody1, rsBody2 };

// The kinds the definition editor offers, in ordinal order: rtObject, rtTable, rtView.
QList<int> RepDataKinds();
// The items the definition editor offers for a kind in a section, in ordinal order; empty
// for any other kind.
QList<int> RepDataOffered(int Kind, TRepSection Section);

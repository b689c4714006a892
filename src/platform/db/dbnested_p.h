#pragma once
// The parts of a data set that serve object fields and nested data sets (dbobjectfields.cpp);
// private to the data-access layer.
#include "platform/db/dbdataset.h"
#include "platform/db/dbliteral.h"

#include <QPointer>

#include <array>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace db {

struct DataSet::Nested {
    // The child fields, in the order they were made: child field i has index fieldCount() + i.
    std::deque<Field> fields;
    // Top-level object fields whose values can hold arrays (their rows are scanned for longer
    // arrays as they arrive).
    std::vector<int> scanned;
    bool opened = false; // past the open: new fields are announced
    // Per array field (by index): the subscript its first element field is headed with, the
    // lower bound of that dimension in the first value read that had elements there.
    std::unordered_map<int, int> lowerBound;

    // Values taken apart, for painting: the last few (row, top-level field) pairs. A row
    // replaced by its posted values has another block and index, so its old entry is never hit.
    struct Entry {
        quint32 block = 0xffffffffu;
        quint32 index = 0;
        int top = -1;
        std::optional<LiteralNode> tree; // nothing: NULL, or a value that could not be read
    };
    std::array<Entry, 32> cache;
    std::size_t next = 0;
};

struct DataSet::NestedSource {
    QPointer<DataSet> master;  // the data set of the field
    int field = -1;            // the field's index there
    DataSet::Bookmark record;  // the master's record the records belong to
    std::vector<int> lowerBounds;           // the value's own bounds, kept when it is written
    std::unordered_set<quint64> nullElements; // records (by id) that stand for a NULL element
    bool writing = false;      // the nested data set is writing into the field
    QMetaObject::Connection followRecord;
    QMetaObject::Connection followClose;
};

} // namespace db

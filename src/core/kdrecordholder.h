#pragma once
// A control that shows a data set's records and may hold one being changed (a data grid).
// Before its window closes, the window has that record posted as leaving the control would.
class QString;
namespace db {
class DataSet;
}

class TkdRecordHolder
{
public:
    virtual ~TkdRecordHolder() = default;
    // The data set whose records the control shows (none: null).
    virtual db::DataSet *HeldRecords() const = 0;
    // Posts the record being changed as leaving the control does; false when it stays
    // unposted (the user has been told why).
    virtual bool PostHeldRecord() = 0;
};

// The question asked before a record that holds typed values no post has stored is thrown
// away with its window or its connection (OK throws it away, Cancel goes back to it).
QString UnpostedRecordQuestion();

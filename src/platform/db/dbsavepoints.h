#pragma once
// The savepoints the layer makes in the caller's block (or in a block of its own), all in one
// list: each name says what its savepoint covers, and no two uses share a name unless they
// nest as savepoints of one name do (RELEASE and ROLLBACK TO reach the innermost). The names
// begin with "vantor_", which a user's own savepoints are not expected to use.
#include <QByteArray>

namespace db {

// protect()'s savepoint: one name for every statement of a block. Savepoints of one name nest,
// and RELEASE or ROLLBACK TO reach the innermost, which is always the running call's own.
inline constexpr char kStatementSavepoint[] = "vantor_sp";
// A level that startTransaction() opens inside a block (numbered: nextName).
inline constexpr char kTransactionSavepointPrefix[] = "vantor_tx";
// One change a data set posts inside the caller's block (numbered: nextName).
inline constexpr char kChangeSavepointPrefix[] = "vantor_edit";
// A cursor declared beside other open cursors of the layer's own block: a failure spares them.
inline constexpr char kCursorOpenSavepoint[] = "vantor_open";
// A block of rows fetched inside the caller's block: a failed FETCH spares the block.
inline constexpr char kFetchSavepoint[] = "vantor_fetch";
// A catalog look-up of a data set inside the block that holds its result's cursor.
inline constexpr char kLookUpSavepoint[] = "vantor_lookup";
// A row's values read back under the settings they were written under (set_config's local,
// undone with the savepoint).
inline constexpr char kReadBackSavepoint[] = "vantor_read";
// A batch of prepared rows sent in one pipeline, and each row of it.
inline constexpr char kBatchSavepoint[] = "vantor_batch";
inline constexpr char kBatchRowSavepoint[] = "vantor_row";
// The reading of the block's transaction id, which a server may refuse.
inline constexpr char kXidSavepoint[] = "vantor_xid";

// The commands on one of the savepoints above: make it, release it (what it covered stays),
// and undo it (roll back to it, then release it: what it covered is taken back).
inline QByteArray savepointMake(const QByteArray &name)
{
    return QByteArray("SAVEPOINT ") + name;
}
inline QByteArray savepointRelease(const QByteArray &name)
{
    return QByteArray("RELEASE SAVEPOINT ") + name;
}
inline QByteArray savepointUndo(const QByteArray &name)
{
    return QByteArray("ROLLBACK TO SAVEPOINT ") + name + "; RELEASE SAVEPOINT " + name;
}

} // namespace db

#pragma once
// Which statements end the caller's block, read from a statement's classification.
#include "platform/db/dbsql.h"

namespace db {

// Whether the statement asks to store the caller's block: COMMIT, END, PREPARE TRANSACTION.
// The server answers each with the tag ROLLBACK when the block had failed, which is no
// success (Connection::checkCommitTag). "PREPARE name AS …" has a tag of its own.
inline bool storesBlock(const StatementInfo &info)
{
    return info.kind == CommandKind::Commit || info.keyword == QLatin1String("PREPARE");
}

// Whether the statement ends the caller's block or a part of it, storing or undoing it: the
// above, and ROLLBACK (also ROLLBACK TO a savepoint, which closes the cursors opened after it).
inline bool endsBlock(const StatementInfo &info)
{
    return storesBlock(info) || info.kind == CommandKind::Rollback;
}

// What a result says when more of its rows are asked for after the block whose cursor it read
// from has ended.
inline constexpr char16_t kCursorEndedWithBlockText[] = u"結果を読み出していたトランザクションが終了し、カーソルが閉じられました。";

} // namespace db

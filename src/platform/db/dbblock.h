#pragma once
// The state of a connection's transaction block as the layer follows it, apart from the wire:
// the savepoints the server holds, the change clock on which the data sets place what they
// post, the release of a statement's savepoint that waits for the next exchange, the levels
// startTransaction() opened, whether the block has written anything, and the pairing of each
// exchange's command tags with the statements of the text sent.
//
// The connection feeds it what goes over the wire: an exchange begins (beginExchange), each
// result's command tag arrives (noteTag), the text sent is read for the statements the tags
// answer (readTags), and the session's state after the exchange decides whether the block
// ended (endExchange). The connection asks it before it sends (protect's savepoint, the owed
// release); the data sets ask it which block and which savepoint their changes belong to. It
// knows nothing of libpq, so it is tested from tables of tag sequences without a server.
#include "platform/db/dbsavepoints.h"
#include "platform/db/dbsqllex.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace db {

class BlockState {
public:
    BlockState();

    // ---- what the block state needs of its connection ----------------------------------
    // How the server compares savepoint names (it cuts each name it reads to NAMEDATALEN - 1
    // bytes in the database's encoding). Without one, a name is compared as it is.
    using KeyRule = std::function<QString(const QString &name)>;
    void setKeyRule(KeyRule rule) { FKeyRule = std::move(rule); }
    // How the text sent is read: the string rules and the iconv name of the client encoding
    // (empty: UTF-8) at the time it was sent. Asked for only when a tag needs its statement and
    // the text is not one read just before.
    struct TextRules {
        SqlLexOptions options;
        QByteArray iconv;
    };
    using TextRulesSource = std::function<TextRules()>;
    // A rollback to a savepoint took back what was posted since the savepoint was made (or
    // last rolled back to): the changes of block `generation` noted on the change clock after
    // `since` and before `until`. Told at once, while the exchange is read; only while the
    // block's savepoints are known.
    struct RolledBackTo {
        quint64 generation;
        quint64 since;
        quint64 until;
        bool operator==(const RolledBackTo &o) const { return generation == o.generation && since == o.since && until == o.until; }
    };
    using RollbackListener = std::function<void(const RolledBackTo &)>;
    void setRollbackListener(RollbackListener listener) { FOnRollback = std::move(listener); }

    // ---- a session ----------------------------------------------------------------------
    // The connection opened: no block, no savepoint, nothing owed.
    void sessionOpened();
    // The connection closed: everything ends with it, and the block's number moves on.
    void sessionClosed();

    // ---- an exchange ----------------------------------------------------------------------
    // The session's transaction state after an exchange, as libpq reports it.
    enum class Session : quint8 { Idle, Active, InBlock, InFailedBlock, Unknown };
    // What a result brought besides its tag.
    enum class Result : quint8 {
        Command, // no rows (a command's result, an error, the start of a COPY FROM STDIN)
        Rows,    // rows of a query (also one row of a result read row by row)
        CopyOut, // the start of a COPY TO STDOUT: the COPY tag that ends it wrote nothing
    };
    // A new exchange: the tags and the note of the last one are forgotten.
    void beginExchange();
    // Each result's command tag ("COMMIT", "INSERT 0 1", …; empty for none), in order.
    void noteTag(const char *tag, Result result = Result::Command);
    // At the end of an exchange: each tag of transaction control is matched with the statement
    // of the text sent it answers, which tells a ROLLBACK of the block from a ROLLBACK TO and
    // names the savepoints; the block's savepoints follow. `rules` is asked at most once.
    void readTags(QByteArrayView sent, const TextRulesSource &rules);
    // How the exchange left the block, decided by endExchange.
    struct Ending {
        enum class Kind : quint8 {
            None,       // no block ended
            OwnBlock,   // the layer's own block (for reading results) ended
            Committed,  // the caller's block ended and was stored
            RolledBack, // the caller's block ended without being stored
        };
        Kind kind = Kind::None;
        quint64 generation = 0; // the number of the caller's block that ended
    };
    // After the exchange's tags: `session` is the state libpq reports now, `ownBlock` whether
    // the open block is the layer's own, `live` whether the connection still stands. A block
    // ends when the session leaves it, and also when a tag ended it and the session began
    // another at once (COMMIT or ROLLBACK AND CHAIN, "ROLLBACK; BEGIN" sent as one text): the
    // first end among the tags decides how (a block that ends without a COMMIT was rolled back).
    Ending endExchange(Session session, bool ownBlock, bool live);

    // What the error of the current exchange says first of the caller's block, which the
    // exchange ended without storing it: read and cleared by the error's report, cleared when
    // the next exchange begins and when the exchange succeeded.
    enum class EndNote : quint8 {
        None,
        Refused,    // no COMMIT and no ROLLBACK tag: the server refused the COMMIT and rolled back
        RolledBack, // rolled back in an exchange that then failed ("ROLLBACK; BEGIN; …")
    };
    EndNote takeEndNote() { return std::exchange(FEndNote, EndNote::None); }
    // How many COMMIT tags (the server stored a block) the exchange under way has brought.
    int commitTags() const { return int(std::count(FTagEvents.begin(), FTagEvents.end(), TagEvent::Commit)); }
    void clearEndNote() { FEndNote = EndNote::None; }

    // ---- the block ----------------------------------------------------------------------
    // A number that moves on each time a caller's block ends (and when the session ends).
    quint64 generation() const { return FGeneration; }
    // Whether a block stood after the last exchange (the caller's or the layer's own).
    bool inBlock() const { return FInBlock; }
    // The layer's own block begun or left by the connection itself.
    void setInBlock(bool on) { FInBlock = on; }
    // Whether the open block may hold changes that a COMMIT would store: a tag of a command that
    // writes (rows, DDL, anything not known to leave the database as it was) came in the block
    // and no rollback to a savepoint made before it took it back. Read-only results (SELECT,
    // SHOW, FETCH, a COPY TO STDOUT) and transaction, cursor and session commands do not count.
    bool wrote() const { return FWrote == Written::Yes; }
    // Whether it may have: it wrote, or ran a statement whose tag cannot tell (a SELECT that
    // calls a routine, which may write).
    bool mayHaveWritten() const { return FWrote != Written::No; }
    // A write that brought no tag to read (the rows of a pipelined batch, a WITH whose part
    // changes data under the tag of its SELECT).
    void noteWrite();
    // A statement that may have written without a tag to say so (mayHaveWritten).
    void noteMaybeWrite();

    // ---- savepoints -----------------------------------------------------------------------
    // The savepoints of the open block as the server holds them, oldest first: the layer's own
    // (a statement's, an edit's, startTransaction's) and the caller's, followed through every
    // exchange (SAVEPOINT adds one; RELEASE takes the newest of its name and every later one;
    // ROLLBACK TO keeps the newest of its name and takes every later one). Emptied when the
    // block ends. A savepoint command the block state cannot follow (a name it cannot read or
    // does not know) makes the savepoints unknown until the block ends.
    int savepointCount() const { return int(FStack.size()); }
    // The names as the server compares them, oldest first (empty for one whose name was not read).
    QStringList savepointKeys() const;
    bool savepointsKnown() const { return !FUnsure; }
    // The number of the innermost savepoint (0: none).
    quint64 innermostSavepoint() const { return FStack.empty() ? 0 : FStack.back().id; }
    // SAVEPOINT, RELEASE and ROLLBACK TO commands seen so far.
    quint64 savepointCommands() const { return FCommands; }
    // A savepoint the server holds that no tag told (one of a pipelined batch).
    void pushSavepoint(const QString &name);
    // How many later savepoints bear the name of the savepoint `id`, made under `name`, which a
    // ROLLBACK TO and RELEASE of the name reach first; -1 when it is gone. While the block's
    // savepoints are not known, 0 when no savepoint command came since savepointCommands() was
    // `commands` and it is the innermost, else -1.
    int savepointShadows(QByteArrayView name, quint64 id, quint64 commands) const;
    // True when the statement savepoint `id` is the innermost of the block and its name reaches
    // it: a RELEASE of the name then takes exactly that savepoint.
    bool statementSavepointInnermost(quint64 id, quint64 commands) const;

    // ---- the owed release ---------------------------------------------------------------------
    // The savepoint of the last statement protect() ran, which succeeded: its RELEASE waits for
    // the next exchange. The next protect() sends it with its own SAVEPOINT; any other exchange
    // sends it alone first, so nothing but protect()'s own statement ever runs above it and the
    // block is as if it had been released at once.
    bool owesRelease() const { return FOwed.id != 0; }
    void oweRelease(quint64 id, quint64 commands) { FOwed = {id, commands, FGeneration}; }
    // Takes the owed release; true when it still stands as protect() left it (the same block,
    // the session in it, its savepoint innermost and reached by its name), so that a RELEASE of
    // the name is owed. `sessionInBlock`: the session stands in a block that has not failed.
    bool takeOwedRelease(bool sessionInBlock);

    // ---- the change clock ---------------------------------------------------------------------
    // Savepoints made or rolled back to, and the changes the data sets post in the block, on one
    // scale: a rollback to a savepoint takes back the changes noted after its `since`.
    // The clock of a change posted now.
    quint64 noteChange() { return ++FClock; }
    // The clock of the latest savepoint that stands, made or last rolled back to (0: none): two
    // changes of a row after it are taken back together by any rollback to a savepoint. A
    // savepoint whose release is owed counts as released already.
    quint64 savepointFloor() const
    {
        std::size_t n = FStack.size();
        if (n && FOwed.id && FStack.back().id == FOwed.id)
            --n;
        return n ? FStack[n - 1].since : 0;
    }

    // ---- startTransaction's levels ------------------------------------------------------------
    // The savepoints startTransaction() made inside an open block, innermost last: commit() and
    // rollback() end the innermost. Forgotten when the block ends.
    void pushLevel(const QString &name) { FLevels.push_back(name); }
    // The innermost level, taken off (empty when there is none).
    QString popLevel();
    int levelCount() const { return int(FLevels.size()); }

private:
    enum class TagEvent : quint8 {
        Commit,        // COMMIT, END, PREPARE TRANSACTION (the server keeps a prepared block)
        Rollback,      // a block's end that stored nothing (also a COMMIT of a failed block)
        RollbackTag,   // the tag "ROLLBACK", until the text sent tells which it was
        SavepointMade, // SAVEPOINT
        SavepointGone, // RELEASE
        RolledBackTo,  // ROLLBACK TO: the block goes on
        Wrote,         // a command that may have changed the database
    };
    struct SavepointMark {
        QString key;      // the name as the server compares it; empty: not read
        quint64 id;       // one number per savepoint made
        quint64 since;    // the change clock when it was made, or last rolled back to
        quint8 wroteBefore; // whether the block had written then (Written)
    };
    struct OwedRelease {
        quint64 id = 0; // 0: none owed
        quint64 commands = 0;
        quint64 generation = 0;
    };

    QString keyOf(const QString &name) const;
    // The place of the newest savepoint of that name (-1: none known, and the stack is unsure).
    int findSavepoint(const QString &name);
    void releaseSavepoint(const QString &name);
    void rollBackToSavepoint(const QString &name);
    void endSavepoints();

    KeyRule FKeyRule;
    RollbackListener FOnRollback;
    std::vector<TagEvent> FTagEvents;
    bool FCopyOut = false; // the exchange began a COPY TO STDOUT
    EndNote FEndNote = EndNote::None;
    std::vector<SavepointMark> FStack;
    bool FUnsure = false;
    quint64 FIds = 0;
    quint64 FCommands = 0;
    OwedRelease FOwed;
    quint64 FClock = 0;
    quint64 FGeneration = 0;
    bool FInBlock = false;
    enum Written : quint8 { No, Maybe, Yes };
    Written FWrote = Written::No;
    std::vector<QString> FLevels;
};

} // namespace db

// The block's state without a server: tables of exchanges (the text sent, the command tags of
// its results, the session's state afterwards) and posts of the data sets, and after each step
// the savepoints the state holds, how the block ended, what the error would say first, the
// changes a rollback to a savepoint put back, and whether the block has written.
#include "platform/db/dbblock.h"
#include "support/qstring_printer.h"
#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

using Session = db::BlockState::Session;
using Result = db::BlockState::Result;
using End = db::BlockState::Ending::Kind;
using Note = db::BlockState::EndNote;

// One result of an exchange: its tag and what it brought.
struct Tag {
    const char *tag;
    Result result = Result::Command;
};
Tag rows(const char *tag) { return {tag, Result::Rows}; }

// A step: an exchange, or (`post` set) a change a data set posts, named for the checks.
struct Step {
    const char *sent = "";
    std::vector<Tag> tags;
    Session after = Session::InBlock;
    // What the state holds afterwards.
    const char *savepoints = "";   // the keys of the block's savepoints, oldest first
    End ending = End::None;        // how the exchange left the block
    Note note = Note::None;        // what the exchange's error would say first
    const char *putBack = "";      // the posts a rollback to a savepoint took back, in order
    bool wrote = false;
    const char *post = nullptr;    // instead of an exchange: a post of a data set
    bool own = false;              // the open block is the layer's own
};

// Runs the steps on a state of their own and checks each.
class Driver
{
public:
    Driver()
    {
        FState.setRollbackListener([this](const db::BlockState::RolledBackTo &r) {
            EXPECT_EQ(r.generation, FState.generation());
            // The data sets forget the changes they put back.
            for (auto it = FPosts.begin(); it != FPosts.end();)
                if (it->first > r.since && it->first < r.until) {
                    FPutBack << it->second;
                    it = FPosts.erase(it);
                } else {
                    ++it;
                }
        });
    }
    db::BlockState &state() { return FState; }
    void run(const char *caseName, const std::vector<Step> &steps)
    {
        int n = 0;
        for (const Step &s : steps) {
            ++n;
            const std::string where = std::string(caseName) + ", step " + std::to_string(n) + ": "
                                      + (s.post ? std::string("post ") + s.post : std::string(s.sent));
            if (s.post) {
                FPosts[FState.noteChange()] = QString::fromUtf8(s.post);
                continue;
            }
            FPutBack.clear();
            const quint64 generation = FState.generation();
            const db::BlockState::Ending e = exchange(s.sent, s.tags, s.after, s.own);
            EXPECT_EQ(FState.savepointKeys().join(u','), QString::fromUtf8(s.savepoints)) << where;
            EXPECT_EQ(int(e.kind), int(s.ending)) << where;
            EXPECT_EQ(int(FState.takeEndNote()), int(s.note)) << where;
            EXPECT_EQ(FPutBack.join(u','), QString::fromUtf8(s.putBack)) << where;
            EXPECT_EQ(FState.wrote(), s.wrote) << where;
            const bool callersBlockEnded = s.ending == End::Committed || s.ending == End::RolledBack;
            EXPECT_EQ(FState.generation() - generation, (callersBlockEnded ? 1u : 0u) + (s.after == Session::Unknown ? 1u : 0u))
                << where;
            if (callersBlockEnded) {
                EXPECT_EQ(e.generation, generation) << where;
            }
        }
    }
    db::BlockState::Ending exchange(const char *sent, const std::vector<Tag> &tags, Session after, bool own = false)
    {
        FState.beginExchange();
        for (const Tag &t : tags)
            FState.noteTag(t.tag, t.result);
        FState.readTags(QByteArrayView(sent), [this] {
            ++FRulesAsked;
            return db::BlockState::TextRules{};
        });
        return FState.endExchange(after, own, after != Session::Unknown);
    }
    int rulesAsked() const { return FRulesAsked; }

private:
    db::BlockState FState;
    std::map<quint64, QString> FPosts;
    QStringList FPutBack;
    int FRulesAsked = 0;
};

const Step kBegin{"BEGIN", {{"BEGIN"}}};

Step post(const char *name)
{
    Step s;
    s.post = name;
    return s;
}

} // namespace

// Savepoints nested, released, rolled back to twice, a name made twice: the state follows the
// server's rules, and each rollback to a savepoint takes back exactly the posts made after the
// savepoint was made or last rolled back to.
TEST(DbBlock, SavepointsFollowTheServersRulesAndARollbackToOneTakesBackWhatCameAfterIt)
{
    struct Case {
        const char *name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"nested, released, rolled back to twice",
         {kBegin,
          post("p0"),
          {"SAVEPOINT a", {{"SAVEPOINT"}}, Session::InBlock, "a"},
          post("p1"),
          {"SAVEPOINT b", {{"SAVEPOINT"}}, Session::InBlock, "a,b"},
          post("p2"),
          {"RELEASE SAVEPOINT b", {{"RELEASE"}}, Session::InBlock, "a"},
          {"ROLLBACK TO SAVEPOINT a", {{"ROLLBACK"}}, Session::InBlock, "a", End::None, Note::None, "p1,p2"},
          post("p3"),
          {"rollback to a", {{"ROLLBACK"}}, Session::InBlock, "a", End::None, Note::None, "p3"},
          {"ROLLBACK TO a", {{"ROLLBACK"}}, Session::InBlock, "a"},
          {"COMMIT", {{"COMMIT"}}, Session::Idle, "", End::Committed}}},
        {"the inner one rolled back to, then the outer one",
         {kBegin,
          {"SAVEPOINT a", {{"SAVEPOINT"}}, Session::InBlock, "a"},
          post("p1"),
          {"SAVEPOINT b", {{"SAVEPOINT"}}, Session::InBlock, "a,b"},
          post("p2"),
          {"ROLLBACK TO b", {{"ROLLBACK"}}, Session::InBlock, "a,b", End::None, Note::None, "p2"},
          {"ROLLBACK TO a", {{"ROLLBACK"}}, Session::InBlock, "a", End::None, Note::None, "p1"}}},
        {"a name made twice: RELEASE and ROLLBACK TO reach the newer",
         {kBegin,
          {"SAVEPOINT a", {{"SAVEPOINT"}}, Session::InBlock, "a"},
          post("p1"),
          {"SAVEPOINT A", {{"SAVEPOINT"}}, Session::InBlock, "a,a"},
          post("p2"),
          {"ROLLBACK TO a", {{"ROLLBACK"}}, Session::InBlock, "a,a", End::None, Note::None, "p2"},
          {"RELEASE a", {{"RELEASE"}}, Session::InBlock, "a"},
          {"ROLLBACK TO a", {{"ROLLBACK"}}, Session::InBlock, "a", End::None, Note::None, "p1"}}},
        {"RELEASE of an older one takes the later ones along",
         {kBegin,
          {"SAVEPOINT a; SAVEPOINT \"B\"; SAVEPOINT c", {{"SAVEPOINT"}, {"SAVEPOINT"}, {"SAVEPOINT"}}, Session::InBlock, "a,B,c"},
          {"RELEASE \"B\"", {{"RELEASE"}}, Session::InBlock, "a"}}},
        {"one text: made, posted in, rolled back to and released",
         {kBegin,
          post("p0"),
          {"SAVEPOINT s; UPDATE t SET a = 1; ROLLBACK TO s; RELEASE s",
           {{"SAVEPOINT"}, {"UPDATE 1"}, {"ROLLBACK"}, {"RELEASE"}}, Session::InBlock, ""}}},
        {"the failing statement of a text: the tags answer the statements before it",
         {kBegin,
          {"SAVEPOINT a; SAVEPOINT b; RELEASE nosuch; SAVEPOINT c", {{"SAVEPOINT"}, {"SAVEPOINT"}, {""}},
           Session::InFailedBlock, "a,b"},
          {"ROLLBACK TO b", {{"ROLLBACK"}}, Session::InBlock, "a,b"}}},
    };
    for (const Case &c : cases) {
        Driver d;
        d.run(c.name, c.steps);
    }

    // A batch's savepoints come with no tags: the connection tells them, then rolls the failing
    // row back and releases both in one text.
    Driver d;
    d.run("batch", {kBegin, {"SAVEPOINT a", {{"SAVEPOINT"}}, Session::InBlock, "a"}});
    d.state().pushSavepoint(QStringLiteral("vantor_batch"));
    d.state().noteWrite(); // the rows before the failing one
    d.state().pushSavepoint(QStringLiteral("vantor_row"));
    d.run("batch",
          {{"ROLLBACK TO SAVEPOINT vantor_row; RELEASE SAVEPOINT vantor_row; RELEASE SAVEPOINT vantor_batch",
            {{"ROLLBACK"}, {"RELEASE"}, {"RELEASE"}}, Session::InBlock, "a", End::None, Note::None, "", true},
           {"ROLLBACK TO a", {{"ROLLBACK"}}, Session::InBlock, "a"}});
    EXPECT_TRUE(d.state().savepointsKnown());
}

// How a block ends, from the tags of the exchange that ended it and the session's state
// afterwards: COMMIT stores it, a ROLLBACK of any form (also AND CHAIN, also the ROLLBACK tag
// of a COMMIT of a failed block) and a COMMIT the server refused do not; the first end of the
// exchange decides; the error of the exchange says first that the block was rolled back.
TEST(DbBlock, TheFirstEndAmongTheTagsDecidesHowTheBlockEnded)
{
    struct Case {
        const char *name;
        Step end;
    };
    const Case cases[] = {
        {"COMMIT", {"COMMIT", {{"COMMIT"}}, Session::Idle, "", End::Committed}},
        {"END", {"END", {{"COMMIT"}}, Session::Idle, "", End::Committed}},
        {"PREPARE TRANSACTION", {"PREPARE TRANSACTION 'x'", {{"PREPARE TRANSACTION"}}, Session::Idle, "", End::Committed}},
        {"ROLLBACK", {"ROLLBACK", {{"ROLLBACK"}}, Session::Idle, "", End::RolledBack, Note::RolledBack}},
        {"a COMMIT of a failed block", {"COMMIT", {{"ROLLBACK"}}, Session::Idle, "", End::RolledBack, Note::RolledBack}},
        {"a refused COMMIT", {"COMMIT", {{""}}, Session::Idle, "", End::RolledBack, Note::Refused}},
        {"COMMIT AND CHAIN", {"COMMIT AND CHAIN", {{"COMMIT"}}, Session::InBlock, "", End::Committed}},
        {"ROLLBACK AND CHAIN", {"ROLLBACK AND CHAIN", {{"ROLLBACK"}}, Session::InBlock, "", End::RolledBack, Note::RolledBack}},
        {"ABORT AND CHAIN", {"ABORT AND CHAIN", {{"ROLLBACK"}}, Session::InBlock, "", End::RolledBack, Note::RolledBack}},
        {"ROLLBACK; BEGIN; SAVEPOINT b: the new block's savepoint stands",
         {"ROLLBACK; BEGIN; SAVEPOINT b", {{"ROLLBACK"}, {"BEGIN"}, {"SAVEPOINT"}}, Session::InBlock, "b", End::RolledBack,
          Note::RolledBack}},
        {"ROLLBACK; COMMIT stored nothing", {"ROLLBACK; COMMIT", {{"ROLLBACK"}, {"COMMIT"}}, Session::Idle, "", End::RolledBack, Note::RolledBack}},
        {"ROLLBACK TO a; COMMIT commits", {"ROLLBACK TO a; COMMIT", {{"ROLLBACK"}, {"COMMIT"}}, Session::Idle, "", End::Committed}},
        {"a statement that fails leaves the block open", {"INSERT INTO t VALUES (1)", {{""}}, Session::InFailedBlock, "a"}},
        {"a statement while the answer is still on its way", {"FETCH 100 FROM c", {}, Session::Active, "a"}},
        {"the session lost", {"SELECT 1", {}, Session::Unknown, "", End::RolledBack}},
    };
    for (const Case &c : cases) {
        Driver d;
        d.run(c.name, {kBegin, {"SAVEPOINT a", {{"SAVEPOINT"}}, Session::InBlock, "a"}, c.end});
        EXPECT_EQ(d.state().inBlock(), c.end.after == Session::InBlock || c.end.after == Session::InFailedBlock
                                           || c.end.after == Session::Active)
            << c.name;
    }

    // The layer's own block (opened to read a result through a cursor) ends apart: it is no
    // caller's block, and its end moves no number on.
    Driver own;
    own.state().setInBlock(true);
    own.run("own block", {{"CLOSE c; COMMIT", {{"CLOSE CURSOR"}, {"COMMIT"}}, Session::Idle, "", End::OwnBlock, Note::None, "", false,
                           nullptr, true}});
    // A block ended outside any exchange of its own (the connection closed) moves it on too.
    Driver closed;
    closed.run("closed", {kBegin, {"SAVEPOINT a", {{"SAVEPOINT"}}, Session::InBlock, "a"}});
    const quint64 before = closed.state().generation();
    closed.state().sessionClosed();
    EXPECT_EQ(closed.state().generation(), before + 1);
    EXPECT_EQ(closed.state().savepointCount(), 0);
    EXPECT_FALSE(closed.state().inBlock());
}

// Whether the block has written: a tag of a command that changes the database counts, a read,
// a COPY TO STDOUT and transaction, cursor and session commands do not; a rollback to a
// savepoint made before the write takes it back, and the block's end forgets it.
TEST(DbBlock, TheBlockHasWrittenAfterACommandThatChangesTheDatabaseUntilItIsTakenBack)
{
    struct Case {
        const char *name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"reads, settings, cursors and locks",
         {kBegin,
          {"SELECT 1", {rows("SELECT 1")}},
          {"SHOW search_path", {rows("SHOW")}},
          {"SET search_path TO a; RESET work_mem; SET CONSTRAINTS ALL DEFERRED", {{"SET"}, {"RESET"}, {"SET CONSTRAINTS"}}},
          {"DECLARE c CURSOR FOR SELECT 1; FETCH 10 FROM c; MOVE c; CLOSE c",
           {{"DECLARE CURSOR"}, rows("FETCH 1"), {"MOVE 0"}, {"CLOSE CURSOR"}}},
          {"SELECT * FROM t FOR UPDATE", {rows("SELECT 3")}},
          {"LOCK TABLE t", {{"LOCK TABLE"}}},
          {"LISTEN x; NOTIFY x; UNLISTEN *", {{"LISTEN"}, {"NOTIFY"}, {"UNLISTEN"}}},
          {"PREPARE p AS SELECT 1; DEALLOCATE p", {{"PREPARE"}, {"DEALLOCATE"}}},
          {"COPY (SELECT 1) TO STDOUT", {{"", Result::CopyOut}, {"COPY 1"}}},
          {"", {{""}}}}},
        {"writes of every kind",
         {kBegin,
          {"INSERT INTO t VALUES (1)", {{"INSERT 0 1"}}, Session::InBlock, "", End::None, Note::None, "", true},
          {"COMMIT AND CHAIN", {{"COMMIT"}}, Session::InBlock, "", End::Committed},
          {"UPDATE t SET a = 1 RETURNING a", {rows("UPDATE 1")}, Session::InBlock, "", End::None, Note::None, "", true},
          {"ROLLBACK AND CHAIN", {{"ROLLBACK"}}, Session::InBlock, "", End::RolledBack, Note::RolledBack},
          {"CREATE TABLE u (a int)", {{"CREATE TABLE"}}, Session::InBlock, "", End::None, Note::None, "", true},
          {"ROLLBACK AND CHAIN", {{"ROLLBACK"}}, Session::InBlock, "", End::RolledBack, Note::RolledBack},
          {"SELECT 1 INTO u", {{"SELECT 1"}}, Session::InBlock, "", End::None, Note::None, "", true},
          {"ROLLBACK AND CHAIN", {{"ROLLBACK"}}, Session::InBlock, "", End::RolledBack, Note::RolledBack},
          {"COPY t FROM '/tmp/x'", {{"COPY 3"}}, Session::InBlock, "", End::None, Note::None, "", true},
          {"ROLLBACK AND CHAIN", {{"ROLLBACK"}}, Session::InBlock, "", End::RolledBack, Note::RolledBack},
          {"EXPLAIN ANALYZE DELETE FROM t", {rows("EXPLAIN")}, Session::InBlock, "", End::None, Note::None, "", true},
          {"ROLLBACK AND CHAIN", {{"ROLLBACK"}}, Session::InBlock, "", End::RolledBack, Note::RolledBack},
          {"CALL p()", {{"CALL"}}, Session::InBlock, "", End::None, Note::None, "", true}}},
        {"taken back by a rollback to a savepoint made before it",
         {kBegin,
          {"SAVEPOINT a", {{"SAVEPOINT"}}, Session::InBlock, "a"},
          {"DELETE FROM t", {{"DELETE 2"}}, Session::InBlock, "a", End::None, Note::None, "", true},
          {"SAVEPOINT b", {{"SAVEPOINT"}}, Session::InBlock, "a,b", End::None, Note::None, "", true},
          {"ROLLBACK TO b", {{"ROLLBACK"}}, Session::InBlock, "a,b", End::None, Note::None, "", true},
          {"ROLLBACK TO a", {{"ROLLBACK"}}, Session::InBlock, "a"},
          {"SAVEPOINT s; INSERT INTO t VALUES (1); ROLLBACK TO s", {{"SAVEPOINT"}, {"INSERT 0 1"}, {"ROLLBACK"}},
           Session::InBlock, "a,s"}}},
        {"the writes of one text in the block it began",
         {kBegin,
          {"INSERT INTO t VALUES (1); COMMIT AND CHAIN", {{"INSERT 0 1"}, {"COMMIT"}}, Session::InBlock, "", End::Committed},
          {"COMMIT; BEGIN; INSERT INTO t VALUES (1)", {{"COMMIT"}, {"BEGIN"}, {"INSERT 0 1"}}, Session::InBlock, "",
           End::Committed, Note::None, "", true}}},
        {"outside a block nothing stays written",
         {{"INSERT INTO t VALUES (1)", {{"INSERT 0 1"}}, Session::Idle},
          kBegin}},
    };
    for (const Case &c : cases) {
        Driver d;
        d.run(c.name, c.steps);
    }
}

// A savepoint command the state cannot follow makes the savepoints unknown until the block
// ends: no rollback to a savepoint puts back anything then, and protect()'s own savepoint is
// trusted only when no savepoint command came since it was made.
TEST(DbBlock, ASavepointCommandThatCannotBeFollowedLeavesTheSavepointsUnknownUntilTheBlockEnds)
{
    const char *const unreadable[] = {
        "ROLLBACK TO nosuch", // a name the block does not hold
        "SELECT 1",           // a tag the text does not explain
    };
    for (const char *text : unreadable) {
        Driver d;
        d.run(text, {kBegin, {"SAVEPOINT a", {{"SAVEPOINT"}}, Session::InBlock, "a"}, post("p1")});
        d.exchange(text, {{std::strcmp(text, "SELECT 1") == 0 ? "SAVEPOINT" : "ROLLBACK"}}, Session::InBlock);
        EXPECT_FALSE(d.state().savepointsKnown()) << text;
        d.run(text, {{"ROLLBACK TO a", {{"ROLLBACK"}}, Session::InBlock, d.state().savepointKeys().join(u',').toUtf8().constData()}});
        d.run(text, {{"COMMIT", {{"COMMIT"}}, Session::Idle, "", End::Committed}});
        EXPECT_TRUE(d.state().savepointsKnown()) << text;
    }

    // protect()'s savepoint while the savepoints are unknown: innermost as long as nothing moved.
    Driver d;
    d.run("unknown", {kBegin, {"SAVEPOINT", {{"SAVEPOINT"}}, Session::InBlock, ""}});
    ASSERT_FALSE(d.state().savepointsKnown());
    d.exchange("SAVEPOINT vantor_sp", {{"SAVEPOINT"}}, Session::InBlock);
    const quint64 ours = d.state().innermostSavepoint();
    const quint64 commands = d.state().savepointCommands();
    EXPECT_EQ(d.state().savepointShadows(db::kStatementSavepoint, ours, commands), 0);
    d.exchange("SAVEPOINT x", {{"SAVEPOINT"}}, Session::InBlock);
    EXPECT_EQ(d.state().savepointShadows(db::kStatementSavepoint, ours, commands), -1);
}

// The release of a statement's savepoint waits for the next exchange: it is owed only while the
// savepoint stands as protect() left it, and the data sets count it as released already.
TEST(DbBlock, TheOwedReleaseStandsOnlyWhileTheStatementsSavepointIsInnermost)
{
    struct Case {
        const char *name;
        std::vector<Step> between; // after the statement, before the release is taken
        bool sessionInBlock;
        bool owed;
    };
    const Case cases[] = {
        {"nothing between", {}, true, true},
        {"a failed session", {}, false, false},
        {"the user's savepoint above it", {{"SAVEPOINT u", {{"SAVEPOINT"}}, Session::InBlock, "a,vantor_sp,u"}}, true, false},
        {"a savepoint of the same name above it",
         {{"SAVEPOINT vantor_sp", {{"SAVEPOINT"}}, Session::InBlock, "a,vantor_sp,vantor_sp"}}, true, false},
        {"released with an older one", {{"RELEASE a", {{"RELEASE"}}, Session::InBlock, ""}}, true, false},
        {"the block ended and began again", {{"COMMIT AND CHAIN", {{"COMMIT"}}, Session::InBlock, "", End::Committed}}, true, false},
    };
    for (const Case &c : cases) {
        Driver d;
        d.run(c.name, {kBegin, {"SAVEPOINT a", {{"SAVEPOINT"}}, Session::InBlock, "a"}, post("p1"),
                       {"SAVEPOINT vantor_sp", {{"SAVEPOINT"}}, Session::InBlock, "a,vantor_sp"}});
        const quint64 ours = d.state().innermostSavepoint();
        const quint64 floorBefore = d.state().savepointFloor();
        d.state().oweRelease(ours, d.state().savepointCommands());
        EXPECT_TRUE(d.state().owesRelease()) << c.name;
        EXPECT_LT(d.state().savepointFloor(), floorBefore) << c.name << ": the statement's savepoint counts as released";
        d.run(c.name, c.between);
        EXPECT_EQ(d.state().takeOwedRelease(c.sessionInBlock), c.owed) << c.name;
        EXPECT_FALSE(d.state().owesRelease()) << c.name << ": taken once";
    }
    // Released with the next statement's savepoint in one text: one savepoint of the name stands.
    Driver d;
    d.run("next", {kBegin, {"SAVEPOINT vantor_sp", {{"SAVEPOINT"}}, Session::InBlock, "vantor_sp"},
                   {"INSERT INTO t VALUES (1)", {{"INSERT 0 1"}}, Session::InBlock, "vantor_sp", End::None, Note::None, "", true},
                   {"RELEASE SAVEPOINT vantor_sp; SAVEPOINT vantor_sp", {{"RELEASE"}, {"SAVEPOINT"}}, Session::InBlock,
                    "vantor_sp", End::None, Note::None, "", true}});
}

// The text sent is read only when a tag needs its statement (a ROLLBACK, SAVEPOINT or RELEASE),
// and the connection's rules are asked for only when the text is not plain ASCII: the layer's
// own savepoint commands around every statement of a block cost no reading of their own.
TEST(DbBlock, TheTextIsReadOnlyWhenATagNeedsItsStatement)
{
    Driver d;
    d.run("reads", {kBegin,
                    {"SAVEPOINT vantor_sp", {{"SAVEPOINT"}}, Session::InBlock, "vantor_sp"},
                    {"INSERT INTO t VALUES ('名前')", {{"INSERT 0 1"}}, Session::InBlock, "vantor_sp", End::None, Note::None, "", true},
                    {"RELEASE SAVEPOINT vantor_sp; SAVEPOINT vantor_sp", {{"RELEASE"}, {"SAVEPOINT"}}, Session::InBlock,
                     "vantor_sp", End::None, Note::None, "", true}});
    EXPECT_EQ(d.rulesAsked(), 0);
    d.run("reads", {{"SAVEPOINT \"名前\"", {{"SAVEPOINT"}}, Session::InBlock, "vantor_sp,名前", End::None, Note::None, "", true}});
    EXPECT_EQ(d.rulesAsked(), 1);
}

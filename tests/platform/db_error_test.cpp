// The one error routine: composed messages, error fields, the OnError hook and the filter
// that drops four kinds of server errors.
#include "platform/db_fixture.h"

namespace {

// The filter is called on bare texts with no connection, so both the Japanese and the English
// wording are checked whatever language the server's messages use.
TEST(DbErrorFilter, DropsTheFourPairsAndNothingElse)
{
    struct Case { const char *text; bool dropped; };
    // Each near miss breaks one part of a pair: a byte other than 0x00, a severity not in
    // capitals, or a different ending. The relation named "cursor " holds both cursor and does not
    // exist, so a filter that only searched for the pieces anywhere in the text would drop it
    // wrongly.
    const Case cases[] = {
        {"ERROR: 符号化方式\"UTF8\"で無効なバイトシーケンスです: 0x00", true},
        {"ERROR: invalid byte sequence for encoding \"UTF8\": 0x00", true},
        {"ERROR: カーソル\"c1\"は存在しません", true},
        {"ERROR: cursor \"c1\" does not exist", true},
        {"ERROR: cursor \"c1\" does not exist\nDETAIL: more", true},
        // near misses
        {"ERROR: invalid byte sequence for encoding \"UTF8\": 0xe3 0x81", false},
        {"ERROR: 符号化方式\"UTF8\"で無効なバイトシーケンスです: 0xe3", false},
        {"error: cursor \"c1\" does not exist", false},
        {"Error: cursor \"c1\" does not exist", false},
        {"ERROR: cursor \"c1\" already exists", false},
        {"ERROR: relation \"cursor \" does not exist", false},
        {"ERROR: カーソル\"c1\"はすでに存在します", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(db::errorIsFiltered(QString::fromUtf8(c.text)), c.dropped) << c.text;
}

using DbErrors = dbtest::DbTest;

TEST_F(DbErrors, MessageIsSeverityAndPrimaryThenDetailAndHint)
{
    // The position counts characters from 1, and 0 means the server gave none.
    struct Case { const char *sql; const char *message; const char *state; int position; };
    // In the last case "SELECT * FROM " takes 14 characters, so the unknown table starts at 15. A
    // runtime failure such as 1/0 has no place in the text and keeps 0.
    const Case cases[] = {
        {"SELECT 1/0", "ERROR: division by zero", "22012", 0},
        {"DO $$BEGIN RAISE EXCEPTION 'boom' USING DETAIL = 'the detail', HINT = 'the hint'; END$$",
         "ERROR: boom\nDETAIL: the detail\nHINT: the hint", "P0001", 0},
        {"SELEC 1", "ERROR: syntax error at or near \"SELEC\"", "42601", 1},
        {"SELECT * FROM no_such_table", "ERROR: relation \"no_such_table\" does not exist", "42P01", 15},
    };
    for (const Case &c : cases) {
        try {
            FDb.execute(QString::fromUtf8(c.sql));
            ADD_FAILURE() << c.sql;
        } catch (const db::Error &e) {
            EXPECT_EQ(e.message, QString::fromUtf8(c.message));
            EXPECT_EQ(e.sqlState, QLatin1String(c.state));
            EXPECT_EQ(e.position, c.position) << c.sql;
            EXPECT_EQ(e.kind, db::Error::Kind::Server);
            EXPECT_EQ(e.severity, QStringLiteral("ERROR"));
            // The exception's what() must carry the same UTF-8 text as message, detail and hint
            // lines included.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    try {
        FDb.execute(QStringLiteral("DO $$BEGIN PERFORM 1/0; END$$"));
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.context.contains(QLatin1String("PL/pgSQL"))) << e.context.toStdString();
    }
}

TEST_F(DbErrors, ServerErrorsOfTheFourKindsAreDropped)
{
    const char *sqls[] = {
        "SELECT E'a\\000b'",                                   // invalid byte sequence … 0x00, when parsed
        "SELECT convert_from('\\x610062'::bytea, 'UTF8')",     // the same, when the first rows are fetched
        "SELECT convert_from(:b::bytea, 'UTF8')",              // the same, with a parameter
        "FETCH NEXT FROM no_such_cursor",                      // cursor … does not exist
        "CLOSE no_such_cursor",
    };
    // Run both ways because a server error inside a block normally aborts the whole block; there
    // the drop must also leave the block usable.
    for (const bool inBlock : {false, true}) {
        if (inBlock)
            FDb.startTransaction();
        // Another result, partly read, stays readable whatever is dropped beside it.
        db::Query other(&FDb);
        // Batches of 10 out of 100 rows leave the result unfinished at open, so the fetches below
        // still depend on the server.
        other.setFetchRows(10);
        other.setSql(QStringLiteral("SELECT g FROM generate_series(1, 100) g"));
        other.open();
        for (const char *sql : sqls) {
            db::Query q(&FDb);
            q.setSql(QString::fromLatin1(sql));
            // Only the :b statement has a parameter; its value is the bytes 61 00 62, the same
            // zero byte in the middle as in the literal above it.
            if (q.paramCount() > 0)
                q.param(0).setAsString(QStringLiteral("\\x610062"));
            EXPECT_NO_THROW(q.open()) << sql;
            // A dropped error makes open() return normally without a result, so callers must look
            // at isActive() rather than rely on an exception.
            EXPECT_FALSE(q.isActive()) << sql;
            // execute() on the connection takes text alone, with no way to give :b a value, so
            // that statement is left out here.
            if (q.paramCount() == 0) {
                EXPECT_NO_THROW(FDb.execute(QString::fromLatin1(sql))) << sql;
            }
            EXPECT_NO_THROW(other.fetchMore()) << sql << " in block: " << inBlock;
        }
        // Read to the end before the commit below, since a cursor declared without HOLD ends with
        // its transaction.
        EXPECT_NO_THROW(other.fetchAll()) << "in block: " << inBlock;
        EXPECT_EQ(other.recordCount(), 100);
        // A dropped error may neither end the user's block nor leave one open where there was
        // none.
        EXPECT_EQ(FDb.inTransaction(), inBlock);
        if (inBlock)
            FDb.commit();
        EXPECT_EQ(FDb.transactionState(), db::TransactionState::Idle);
    }
    // A near miss: an invalid byte other than 0x00 is raised.
    EXPECT_THROW(FDb.execute(QStringLiteral("SELECT convert_from('\\xe381'::bytea, 'UTF8')")), db::Error);
}

TEST_F(DbErrors, OnErrorHookMayReplaceOrClear)
{
    struct Case {
        const char *replacement; // null: clear
        bool raised;
    };
    // The statement's own error, division by zero, is not one the filter drops. That the first
    // case raises nothing therefore shows the filter judging the text the hook left, after the
    // hook has run.
    const Case cases[] = {
        {"ERROR: cursor \"x\" does not exist", false}, // replaced by a text the filter drops
        {"ERROR: something else", true},
        {nullptr, false},
    };
    for (const Case &c : cases) {
        int calls = 0;
        // The hook captures locals of this loop by reference, so it must not outlive them: the
        // next round replaces it and the call after the loop removes it.
        FDb.setOnError([&](std::optional<db::Error> &e) {
            ++calls;
            if (c.replacement)
                e->message = QString::fromUtf8(c.replacement);
            else
                e.reset();
        });
        bool raised = false;
        try {
            FDb.execute(QStringLiteral("SELECT 1/0"));
        } catch (const db::Error &e) {
            raised = true;
            EXPECT_EQ(e.message, QString::fromUtf8(c.replacement));
        }
        EXPECT_EQ(raised, c.raised);
        // One failure means one call of the hook, also when the error is then dropped.
        EXPECT_EQ(calls, 1);
    }
    FDb.setOnError({});
}

TEST_F(DbErrors, FilterSwitchedOffRaisesEverything)
{
    // With the switch off neither the filter nor a clearing hook drops an error; the
    // hook's replacement text still shows. The switch back on restores the dropping.
    FDb.setErrorFilter(false);
    for (const bool inBlock : {false, true}) {
        if (inBlock)
            FDb.startTransaction();
        // The same statement goes through the connection and then through a query, as both paths
        // must obey the switch.
        EXPECT_THROW(FDb.execute(QStringLiteral("CLOSE no_such_cursor")), db::Error) << inBlock;
        db::Query q(&FDb);
        q.setSql(QStringLiteral("CLOSE no_such_cursor"));
        EXPECT_THROW(q.execute(), db::Error) << inBlock;
        // This hook empties the optional, yet the original error must still be raised while the
        // switch is off.
        FDb.setOnError([](std::optional<db::Error> &e) { e.reset(); });
        EXPECT_THROW(FDb.execute(QStringLiteral("SELECT 1/0")), db::Error) << inBlock;
        FDb.setOnError([](std::optional<db::Error> &e) { e->message = QStringLiteral("replaced"); });
        try {
            FDb.execute(QStringLiteral("SELECT 1/0"));
            ADD_FAILURE() << "not raised";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.message, QStringLiteral("replaced"));
        }
        // Removed before the commit and the next round, which expect errors untouched by a hook.
        FDb.setOnError({});
        if (inBlock) {
            // Each failure undid only itself: the block still commits.
            EXPECT_NO_THROW(FDb.commit());
        }
    }
    // The hook is already gone here, so the silence of the next statement comes from the filter
    // alone.
    FDb.setErrorFilter(true);
    EXPECT_NO_THROW(FDb.execute(QStringLiteral("CLOSE no_such_cursor")));
}

// A query's error position counts in the text the caller set: the cursor the layer declares
// around a query, the BEGIN sent with it and the "$n" put in place of ":NAME" markers never
// shift it.
TEST_F(DbErrors, AQuerysErrorPositionPointsIntoTheCallersText)
{
    // The name in bad occurs once in its statement, so its first occurrence is the expected place;
    // open chooses between open() and execute().
    struct Case { const char *sql; const char *bad; bool open; bool inBlock; };
    // In the :first_value cases nosuchcol starts at 26 in the caller's text. With $1 in place of
    // the 12-character marker it would start at 16, so the layer has to map the server's position
    // back.
    const Case cases[] = {
        {"SELECT x FROM no_such_table", "no_such_table", true, false},
        {"SELECT x FROM no_such_table", "no_such_table", true, true},
        {"SELECT :first_value, :b, nosuchcol FROM (VALUES (1)) v(x)", "nosuchcol", true, false},
        {"SELECT :first_value, :b, nosuchcol FROM (VALUES (1)) v(x)", "nosuchcol", true, true},
        {"-- a comment\r\nSELECT '日本語😀', :p,\r\n  nosuchcol FROM (VALUES (1)) v(x)", "nosuchcol", true, false},
        {"INSERT INTO no_such_table VALUES (:value)", "no_such_table", false, false},
        {"UPDATE no_such_table SET x = 1", "no_such_table", false, true},
        {"DELETE FROM no_such_table WHERE x = :longer_name", "no_such_table", false, true},
    };
    for (const Case &c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        if (c.inBlock)
            FDb.execute(QStringLiteral("BEGIN"));
        db::Query q(&FDb);
        q.setSql(sql);
        // The value does not matter: each statement fails on an unknown table or column.
        for (int i = 0; i < q.paramCount(); ++i)
            q.param(i).setAsString(QStringLiteral("1"));
        try {
            if (c.open)
                q.open();
            else
                q.execute();
            ADD_FAILURE() << c.sql;
        } catch (const db::Error &e) {
            // indexOf counts UTF-16 units from 0, hence the + 1. In the commented case the emoji
            // takes two units, so the expected position is 38, where a count of whole characters
            // would give 37.
            EXPECT_EQ(e.position, sql.indexOf(QString::fromUtf8(c.bad)) + 1) << c.sql << " in block " << c.inBlock;
        }
        // Ends the block the failure happened in, so the next case starts outside one.
        if (c.inBlock)
            FDb.execute(QStringLiteral("ROLLBACK"));
    }
}

} // namespace

// Queries: colon parameters sent as typed $n values, parameter creation switched off,
// command kinds, open against execute, rows affected.
#include "platform/db_fixture.h"

namespace {

using DbQuery = dbtest::DbTest;

// Unquoted names fold case, so :a and :A are one parameter, while a quoted name keeps its case and
// blank. The four markers give three parameters, numbered by first appearance: a, b, Mixed Case.
// The casts and the literal ':a' add none.
TEST_F(DbQuery, RepeatedQuotedAndCastParametersAreBoundOncePerName)
{
    db::Query q(&FDb);
    q.setSql(QStringList{QStringLiteral("SELECT :a::text || :b AS x, :A::int + 1 AS y,"),
                         QStringLiteral("  :\"Mixed Case\" AS z, ':a' AS lit, 2::numeric AS cast")});
    ASSERT_EQ(q.paramCount(), 3);
    EXPECT_EQ(q.param(0).name(), QStringLiteral("a"));
    EXPECT_EQ(q.param(2).name(), QStringLiteral("Mixed Case"));
    q.paramByName(QStringLiteral("a")).setAsString(QStringLiteral("41"));
    q.param(1).setAsString(QStringLiteral("!"));
    q.paramByName(QStringLiteral("Mixed Case")).setAsString(QStringLiteral("z"));
    q.open();
    // The one value "41" serves both uses of a: as text it is joined with "!" to give 41!, and
    // cast to int it gives 41 + 1 = 42.
    EXPECT_EQ(q.fieldByName(QStringLiteral("x")).asString(), QStringLiteral("41!"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("y")).asInteger(), 42);
    EXPECT_EQ(q.fieldByName(QStringLiteral("z")).asString(), QStringLiteral("z"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("lit")).asString(), QStringLiteral(":a"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("cast")).asString(), QStringLiteral("2"));
    // A new text keeps the values of names that stay.
    q.setSql(QStringLiteral("SELECT :b || :a"));
    // The new text names b first, so index 0 is now b: values follow the name, not the position.
    EXPECT_EQ(q.param(0).asString(), QStringLiteral("!"));
    EXPECT_EQ(q.param(1).asString(), QStringLiteral("41"));
}

TEST_F(DbQuery, TypedValuesAndNulls)
{
    // Here type is the name pg_typeof must report, and a null text means that an SQL NULL is
    // expected.
    struct Case { std::function<void(db::Param &)> set; const char *type; const char *text; };
    // The bigint is 2^53 + 1, which a double cannot hold, so a detour through floating point would
    // change its last digit. The numeric likewise has more digits than a double keeps. A value
    // cleared after setAsInteger is NULL but still typed integer.
    const Case cases[] = {
        {[](db::Param &p) { p.setAsInteger(-7); }, "integer", "-7"},
        {[](db::Param &p) { p.setAsLargeInt(9007199254740993LL); }, "bigint", "9007199254740993"},
        {[](db::Param &p) { p.setAsFloat(0.1); }, "double precision", "0.1"},
        {[](db::Param &p) { p.setAsDecimal(QStringLiteral("12345678901234567890.0001")); }, "numeric", "12345678901234567890.0001"},
        {[](db::Param &p) { p.setAsDate(QDate(2024, 2, 29)); }, "date", "2024-02-29"},
        {[](db::Param &p) { p.setAsDateTime(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 125))); },
         "timestamp without time zone", "2024-02-29 23:59:58.125"},
        {[](db::Param &p) { p.setAsTime(QTime(1, 2, 3)); }, "time without time zone", "01:02:03"},
        {[](db::Param &p) { p.setAsBoolean(true); }, "boolean", "true"},
        {[](db::Param &p) { p.setAsString(QStringLiteral("日本語")); }, "text", "日本語"},
        {[](db::Param &p) { p.setAsInteger(1); p.clear(); }, "integer", nullptr},
        {[](db::Param &) {}, "text", nullptr}, // never assigned
    };
    for (const Case &c : cases) {
        // Each case needs a query of its own: v would keep its value across setSql, and the last
        // case, which assigns nothing, would then find the value of an earlier one.
        db::Query q(&FDb);
        // The first use gives an untyped (text) value its type, as for a quoted literal.
        q.setSql(QStringLiteral("SELECT :v::text AS v, pg_typeof(:v)::text AS t, :v::text IS NULL AS n"));
        c.set(q.param(0));
        q.open();
        EXPECT_EQ(q.field(1).asString(), QString::fromLatin1(c.type)) << c.type;
        EXPECT_EQ(q.field(0).isNull(), c.text == nullptr) << c.type;
        if (c.text) {
            EXPECT_EQ(q.field(0).asString(), QString::fromUtf8(c.text));
        }
        EXPECT_EQ(q.field(2).asBoolean(), c.text == nullptr);
    }
}

TEST_F(DbQuery, WithoutParameterCreationTheTextIsSentAsWritten)
{
    db::Query q(&FDb);
    q.setParamCreation(false);
    q.setSql(QStringLiteral("DO $$DECLARE v int; BEGIN v := 1; PERFORM v; END$$"));
    EXPECT_EQ(q.paramCount(), 0);
    // DO accepts no bound values in PostgreSQL, so this passes only when the text goes out without
    // parameters.
    EXPECT_NO_THROW(q.execute());
    q.setSql(QStringLiteral("SELECT ':x' AS a, 'b:c' AS \"d:e\""));
    q.open();
    EXPECT_EQ(q.field(0).asString(), QStringLiteral(":x"));
    EXPECT_EQ(q.field(1).name(), QStringLiteral("d:e"));
    // Switched on, the same marker becomes a parameter.
    q.setParamCreation(true);
    q.setSql(QStringLiteral("SELECT :x AS a"));
    EXPECT_EQ(q.paramCount(), 1);
    // Switching off acts on the text already set: the count drops from 1 to 0 without another
    // setSql.
    q.setParamCreation(false);
    EXPECT_EQ(q.paramCount(), 0);
}

TEST_F(DbQuery, ExecuteRefusesRowReturningQueriesAndCountsRows)
{
    FDb.execute(QStringLiteral("CREATE TABLE r (id int)"));
    db::Query q(&FDb);
    q.setSql(QStringLiteral("INSERT INTO r SELECT g FROM generate_series(1, 5) g"));
    EXPECT_EQ(q.commandKind(), db::CommandKind::Insert);
    q.execute();
    EXPECT_EQ(q.rowsAffected(), 5);

    q.setSql(QStringLiteral("SELECT * FROM r"));
    EXPECT_EQ(q.commandKind(), db::CommandKind::Select);
    // Caught by hand rather than with EXPECT_THROW, so that the message can be checked too.
    try {
        q.execute();
        ADD_FAILURE() << "a SELECT was executed";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.message.contains(QLatin1String("SELECT-like commands")));
    }

    // A locking SELECT has a kind of its own because it may be run just for its locks, so execute
    // accepts it where it refuses a plain SELECT.
    q.setSql(QStringLiteral("SELECT * FROM r WHERE id < 3 FOR UPDATE"));
    EXPECT_EQ(q.commandKind(), db::CommandKind::SelectForLock);
    EXPECT_NO_THROW(q.execute());

    // The table holds 1 to 5, so id > 3 matches 4 and 5: two rows affected.
    q.setSql(QStringLiteral("UPDATE r SET id = id + 10 WHERE id > :n"));
    q.param(0).setAsInteger(3);
    q.execute();
    EXPECT_EQ(q.rowsAffected(), 2);
    EXPECT_EQ(q.commandKeyword(), QStringLiteral("UPDATE"));

    q.setSql(QStringLiteral("DELETE FROM r"));
    EXPECT_THROW(q.open(), db::Error); // returns no rows
}

TEST_F(DbQuery, RowReturningStatementsThatCannotUseACursorOpenWhole)
{
    FDb.execute(QStringLiteral("CREATE TABLE r (id serial, v text)"));
    struct Case { const char *sql; int rows; };
    // The cases share the table and depend on their order: the INSERT supplies the two rows that
    // FOR UPDATE reads, and the last case deletes the single row 'a' and returns it.
    const Case cases[] = {
        {"INSERT INTO r (v) VALUES ('a'), ('b') RETURNING id", 2},
        {"SHOW search_path", 1},
        {"EXPLAIN SELECT * FROM r", 1},
        {"SELECT * FROM r FOR UPDATE", 2},
        {"WITH d AS (DELETE FROM r WHERE v = 'a' RETURNING *) SELECT * FROM d", 1},
    };
    for (const Case &c : cases) {
        db::Query q(&FDb);
        q.setSql(QString::fromLatin1(c.sql));
        q.open();
        EXPECT_TRUE(q.fetchedAll()) << c.sql;
        // The count is a lower bound, as the number of lines in an EXPLAIN plan is up to the
        // server.
        EXPECT_GE(q.recordCount(), c.rows) << c.sql;
    }
}

// A query (open or closed) that outlives its connection forgets it: closing and destroying it
// afterwards reach nothing freed, and it reports no connection.
TEST_F(DbQuery, AQueryOutlivingItsConnectionForgetsIt)
{
    for (bool open : {false, true}) {
        auto conn = std::make_unique<db::Connection>();
        testdb::setLayerParams(*conn);
        conn->open();
        // Both objects are held by pointer so that the connection can go first; plain locals would
        // be destroyed in reverse order, query before connection.
        auto q = std::make_unique<db::Query>(conn.get());
        q->setSql(QStringLiteral("SELECT generate_series(1, 1000)"));
        if (open)
            q->open();
        conn.reset();
        EXPECT_EQ(q->connection(), nullptr) << open;
        q->close();
        q.reset();
    }
}

} // namespace

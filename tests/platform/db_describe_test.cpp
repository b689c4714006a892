// Describing a statement: the server prepares it and names its result columns and parameter
// types, and nothing of it runs.
#include "platform/db_fixture.h"

namespace {

using DbDescribe = dbtest::DbTest;

TEST_F(DbDescribe, NamesAndTypesOfTheResultWithoutRunningIt)
{
    FDb.execute(QStringLiteral("CREATE TABLE emp (id serial PRIMARY KEY, \"名前\" varchar(20), sal numeric(8,2))"));
    FDb.execute(QStringLiteral("CREATE SEQUENCE s"));
    db::Query q(&FDb);
    q.setSql(QStringLiteral("INSERT INTO emp (\"名前\", sal) VALUES ('x', nextval('s')) "
                            "RETURNING id, \"名前\", sal, 1/0 AS \"Mixed Case\""));
    const db::StatementDescription d = q.describe();
    ASSERT_EQ(d.columns.size(), 4u);
    const char *names[] = {"id", "名前", "sal", "Mixed Case"};
    const unsigned types[] = {23, 1043, 1700, 23};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(d.columns[i].name, QString::fromUtf8(names[i]));
        EXPECT_EQ(d.columns[i].typeOid, types[i]) << names[i];
    }
    EXPECT_EQ(d.columns[1].type, db::FieldType::WideString);
    EXPECT_EQ(d.columns[1].typeModifier, 20 + 4);
    EXPECT_EQ(d.columns[2].type, db::FieldType::Decimal);
    // Nothing ran: no row, the sequence untouched, and the query stays closed.
    EXPECT_FALSE(q.isActive());
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM emp")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT is_called FROM s")), QStringLiteral("f"));

    // A column read straight from a table names that table and its attribute number.
    q.setSql(QStringLiteral("SELECT e.sal, e.id + 1 AS n FROM (SELECT * FROM emp) e"));
    const db::StatementDescription sub = q.describe();
    ASSERT_EQ(sub.columns.size(), 2u);
    EXPECT_EQ(sub.columns[0].tableOid, value(QStringLiteral("SELECT 'emp'::regclass::oid")).toUInt());
    EXPECT_EQ(sub.columns[0].tableColumn, 3);
    EXPECT_EQ(sub.columns[1].tableOid, 0u);
}

TEST_F(DbDescribe, ParametersAreTypedAndAStatementWithoutRowsHasNoColumns)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (a int, b text)"));
    db::Query q(&FDb);
    q.setSql(QStringLiteral("SELECT :x::int + 1 AS y, b FROM t WHERE b = :name"));
    q.paramByName(QStringLiteral("x")).setAsInteger(5);
    const db::StatementDescription d = q.describe();
    ASSERT_EQ(d.paramTypes.size(), 2u);
    EXPECT_EQ(d.paramTypes[0], 23u);
    EXPECT_EQ(d.paramTypes[1], 25u); // inferred from the column it is compared with
    ASSERT_EQ(d.columns.size(), 2u);
    EXPECT_EQ(d.columns[0].name, QStringLiteral("y"));

    q.setSql(QStringLiteral("DELETE FROM t WHERE a = :a"));
    const db::StatementDescription del = q.describe();
    EXPECT_TRUE(del.columns.empty());
    ASSERT_EQ(del.paramTypes.size(), 1u);
    EXPECT_EQ(del.paramTypes[0], 23u);
}

TEST_F(DbDescribe, RefusalsAreRaisedEvenWhenFilteredAndLeaveTheBlockUsable)
{
    // A hook that clears every error must not turn a refused text into an empty description.
    FDb.setOnError([](std::optional<db::Error> &e) { e.reset(); });
    db::Query q(&FDb);
    q.setParamCreation(false);
    const char *refused[] = {
        "SELECT * FROM no_such_table",
        "SELECT 1; SELECT 2", // one statement only
        "SELEC 1",
    };
    FDb.startTransaction();
    FDb.execute(QStringLiteral("CREATE TABLE kept (a int)"));
    for (const char *sql : refused) {
        q.setSql(QString::fromLatin1(sql));
        EXPECT_THROW(q.describe(), db::Error) << sql;
    }
    FDb.setOnError({});
    EXPECT_EQ(FDb.transactionState(), db::TransactionState::InBlock);
    EXPECT_NO_THROW(FDb.commit());
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM kept")), QStringLiteral("0"));
}

TEST_F(DbDescribe, OneStatementForTheObserverAndTwoMessagesOutsideABlock)
{
    QStringList seen;
    FDb.setStatementObserver([&](const QString &sql) { seen << sql; });
    const quint64 generation = FDb.catalogGeneration();
    const qint64 trips = FDb.roundTrips();
    db::Query q(&FDb);
    q.setSql(QStringLiteral("CREATE TABLE never_made (a int)"));
    q.describe();
    EXPECT_EQ(seen, QStringList{QStringLiteral("CREATE TABLE never_made (a int)")});
    EXPECT_EQ(FDb.roundTrips() - trips, 2);
    // Only prepared: the catalog did not change and the table does not exist.
    EXPECT_EQ(FDb.catalogGeneration(), generation);
    EXPECT_EQ(value(QStringLiteral("SELECT to_regclass('never_made') IS NULL")), QStringLiteral("t"));
}

} // namespace

// Objects followed by their identity, on the sandbox server with the look-alike names: each
// kind is found by its names exactly (never its twin), read again by its OID under the names
// the catalog holds after a rename, and missing once dropped; a table's digest moves with its
// indexes, constraints and triggers only.
#include "core/kdcatalogfollow.h"
#include "support/testdb.h"
#include "support/testdb_connform.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class CatalogFollowTest : public testdb::DatabaseTest
{
protected:
    void SetUp() override
    {
        testdb::DatabaseTest::SetUp();
        Names = testdb::loadLookAlikeNames(database());
        Conn = std::make_unique<testdb::DbConnForm>(database());
    }
    void TearDown() override
    {
        Conn.reset();
        testdb::DatabaseTest::TearDown();
        testdb::dropLookAlikeRoles(Names);
    }
    testdb::LookAlikeNames Names;
    std::unique_ptr<testdb::DbConnForm> Conn;
};

struct FollowCase {
    const char *what;
    int code;
    QString schema, name, table;
    QString oidSql; // the object's OID as the server names it
    QString renameSql; // renames it to "…2" (empty: not renamed)
    QString renamed;   // its name afterwards (empty: the same)
    QString schemaAfter; // its schema afterwards (empty: the same)
};

} // namespace

TEST_F(CatalogFollowTest, EachKindIsFoundByItsOwnNamesAndFollowedByItsOid)
{
    const QString role = Names.roles.at(1); // the mixed-case one
    const QString tbs = testdb::params().tablespace;
    ASSERT_FALSE(tbs.isEmpty()) << "the sandbox has no tablespace (scripts/pg-sandbox.sh makes it)";
    const QList<FollowCase> cases = {
        {"table by case", 45, "la", "T", {}, R"(SELECT 'la."T"'::regclass::oid)",
         R"(ALTER TABLE la."T" RENAME TO "T2")", "T2", {}},
        {"table with a blank", 45, "la", "t ", {}, R"(SELECT 'la."t "'::regclass::oid)", {}, {}, {}},
        {"table with a dot", 45, "la", "t.x", {}, R"(SELECT 'la."t.x"'::regclass::oid)",
         R"(ALTER TABLE la."t.x" SET SCHEMA "la.x")", {}, "la.x"},
        {"table of a schema with a blank", 45, "la ", "t", {}, R"(SELECT '"la ".t'::regclass::oid)", {}, {}, "la 2"},
        {"index", 46, "la", "IX", "cols", R"(SELECT 'la."IX"'::regclass::oid)",
         R"(ALTER INDEX la."IX" RENAME TO "IX2")", "IX2", {}},
        {"view", 47, "la", "v ", {}, R"(SELECT 'la."v "'::regclass::oid)", R"(ALTER VIEW la."v " RENAME TO "v 2")", "v 2", {}},
        {"sequence", 58, "la", "S", {}, R"(SELECT 'la."S"'::regclass::oid)", {}, {}, {}},
        {"function", 52, "la", "f ", {}, R"(SELECT 'la."f "()'::regprocedure::oid)",
         R"(ALTER FUNCTION la."f "() RENAME TO "f 2")", "f 2", {}},
        {"type", 55, "la", "E", {}, R"(SELECT 'la."E"'::regtype::oid)", R"(ALTER TYPE la."E" RENAME TO "E2")", "E2", {}},
        {"trigger", 57, "la", "TG", "cols", "SELECT oid FROM pg_trigger WHERE tgname = 'TG'",
         R"(ALTER TRIGGER "TG" ON la.cols RENAME TO "TG2")", "TG2", {}},
        {"constraint", 66, "la", "ck ", "cols", "SELECT oid FROM pg_constraint WHERE conname = 'ck '",
         R"(ALTER TABLE la.cols RENAME CONSTRAINT "ck " TO "ck 2")", "ck 2", {}},
        {"rule", 127, "la", "R", "V", "SELECT oid FROM pg_rewrite WHERE rulename = 'R'",
         R"(ALTER RULE "R" ON la."V" RENAME TO "R2")", "R2", {}},
        {"schema", 4, {}, "la ", {}, "SELECT oid FROM pg_namespace WHERE nspname = 'la '",
         R"(ALTER SCHEMA "la " RENAME TO "la 2")", "la 2", {}},
        {"role", 68, {}, role, {}, QStringLiteral("SELECT oid FROM pg_roles WHERE rolname = '%1'").arg(role), {}, {}, {}},
        {"tablespace", 69, {}, tbs, {}, QStringLiteral("SELECT oid FROM pg_tablespace WHERE spcname = '%1'").arg(tbs), {},
         {}, {}},
    };
    QList<TkdCatalogObject> found;
    for (const FollowCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(CanFollowCode(c.code));
        const std::optional<TkdCatalogObject> o = FindFollowedObject(Conn.get(), c.code, c.schema, c.name, c.table);
        ASSERT_TRUE(o.has_value());
        EXPECT_EQ(QString::number(o->Oid), scalar(c.oidSql));
        EXPECT_EQ(o->Code, c.code);
        EXPECT_EQ(o->Schema, c.schema);
        EXPECT_EQ(o->Name, c.name);
        EXPECT_EQ(o->Table, c.table);
        found << *o;
    }
    // A name that only looks like one of them finds nothing.
    EXPECT_FALSE(FindFollowedObject(Conn.get(), 45, "la", "t  ", {}).has_value());
    EXPECT_FALSE(FindFollowedObject(Conn.get(), 57, "la", "TG", "t").has_value()) << "another table's trigger";
    EXPECT_FALSE(CanFollowCode(0));

    // One statement reads them all back; renamed ones under their new names, moved ones in
    // their new schema; a dropped one is missing.
    for (const FollowCase &c : cases)
        if (!c.renameSql.isEmpty())
            exec(c.renameSql);
    exec(R"(DROP SEQUENCE la."S")");
    const qint64 before = Conn->FDb.statementCount();
    const TkdCatalogFacts facts = ReadFollowedObjects(Conn.get(), found);
    EXPECT_EQ(Conn->FDb.statementCount() - before, 1);
    EXPECT_EQ(facts.Count(), int(cases.size()) - 1);
    for (int i = 0; i < cases.size(); ++i) {
        const FollowCase &c = cases.at(i);
        SCOPED_TRACE(c.what);
        const std::optional<TkdCatalogObject> now = facts.Find(c.code, found.at(i).Oid);
        if (c.code == 58) {
            EXPECT_FALSE(now.has_value()) << "dropped";
            continue;
        }
        ASSERT_TRUE(now.has_value());
        EXPECT_EQ(now->Name, c.renamed.isEmpty() ? c.name : c.renamed);
        EXPECT_EQ(now->Schema, c.schemaAfter.isEmpty() ? c.schema : c.schemaAfter);
        // The trigger's table keeps its name; the rule's view was not renamed either.
        EXPECT_EQ(now->Table, c.table);
    }
    EXPECT_FALSE(facts.Find(46, found.first().Oid).has_value()) << "an OID is read only under its own kind's catalog";
}

TEST_F(CatalogFollowTest, ATablesDigestMovesWithItsIndexesConstraintsAndTriggersOnly)
{
    auto stamp = [&] {
        const std::optional<TkdCatalogObject> o = FindFollowedObject(Conn.get(), 45, "la", "cols", {});
        return o ? o->Stamp : QStringLiteral("<none>");
    };
    const QString first = stamp();
    ASSERT_FALSE(first.isEmpty());
    struct Step {
        const char *what;
        QString sql;
        bool moves;
    };
    const QList<Step> steps = {
        {"a row", "INSERT INTO la.cols VALUES (3)", false},
        {"another table's index", "CREATE INDEX ON la.t (who)", false},
        {"a comment", "COMMENT ON TABLE la.cols IS 'x'", false},
        {"a new index", "CREATE INDEX ix_new ON la.cols (id)", true},
        {"its rename", "ALTER INDEX la.ix_new RENAME TO \"ix new\"", true},
        {"a renamed column an index uses", R"(ALTER TABLE la.cols RENAME COLUMN "A" TO "A2")", true},
        {"a dropped constraint", R"(ALTER TABLE la.cols DROP CONSTRAINT "CK")", true},
        {"a dropped trigger", R"(DROP TRIGGER "tg " ON la.cols)", true},
    };
    QString last = first;
    for (const Step &s : steps) {
        exec(s.sql);
        const QString now = stamp();
        EXPECT_EQ(now != last, s.moves) << s.what;
        last = now;
    }
    // Only a table carries a digest.
    const std::optional<TkdCatalogObject> view = FindFollowedObject(Conn.get(), 47, "la", "v", {});
    ASSERT_TRUE(view.has_value());
    EXPECT_TRUE(view->Stamp.isEmpty());
}

// A routine is one overload: found again by its names and its argument types, so after its
// drop the look-up by names finds no other overload of the name, only the same signature made
// anew.
TEST_F(CatalogFollowTest, ARoutineIsFoundByItsArgumentTypesNeverAnotherOverload)
{
    exec("CREATE FUNCTION la.g(text) RETURNS int LANGUAGE sql AS 'SELECT 1'");
    exec("CREATE FUNCTION la.g(integer, \"la\".\"E\") RETURNS int LANGUAGE sql AS 'SELECT 2'");
    exec("CREATE FUNCTION la.g() RETURNS int LANGUAGE sql AS 'SELECT 3'");
    const QString args = scalar("SELECT proargtypes::text FROM pg_proc WHERE oid = 'la.g(integer, la.\"E\")'::regprocedure");
    const std::optional<TkdCatalogObject> two = FindFollowedObject(Conn.get(), 52, "la", "g", args);
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(QString::number(two->Oid), scalar("SELECT 'la.g(integer, la.\"E\")'::regprocedure::oid"));
    EXPECT_EQ(two->Table, args) << "the argument types are part of what is followed";
    const std::optional<TkdCatalogObject> none = FindFollowedObject(Conn.get(), 52, "la", "g", {});
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(QString::number(none->Oid), scalar("SELECT 'la.g()'::regprocedure::oid")) << "no arguments is a signature too";

    // Dropped: the names find nothing, though two other overloads remain.
    exec("DROP FUNCTION la.g(integer, la.\"E\")");
    EXPECT_FALSE(ReadFollowedObjects(Conn.get(), {*two}).Find(52, two->Oid).has_value());
    EXPECT_FALSE(FindFollowedObject(Conn.get(), 52, "la", "g", two->Table).has_value());
    // Made anew under the same signature: that one.
    exec("CREATE FUNCTION la.g(integer, \"la\".\"E\") RETURNS int LANGUAGE sql AS 'SELECT 4'");
    const std::optional<TkdCatalogObject> anew = FindFollowedObject(Conn.get(), 52, "la", "g", two->Table);
    ASSERT_TRUE(anew.has_value());
    EXPECT_EQ(QString::number(anew->Oid), scalar("SELECT 'la.g(integer, la.\"E\")'::regprocedure::oid"));
}

// Objects followed by their identity, on the sandbox server with the look-alike names: each
// kind is found by its names exactly (never its twin), read again by its OID under the names
// the catalog holds after a rename, and missing once dropped; a table's digest moves with its
// indexes, constraints and triggers only.
#include "core/kdcatalogfollow.h"
#include "core/kdobjectgate.h"
#include "support/testdb.h"
#include "support/testdb_connform.h"

#include <QSet>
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

namespace {

// An object of each kind the gate follows, as IsolationCheckTest makes it in schema "iso" (the
// schema and the role kinds under names of their own): its names, how another session renames
// it, makes a newcomer under its names and drops it. Texts hold {r} and {n}: the role and the
// schema of the case.
struct IsoKind {
    const char *what;
    int code;
    QString schema, name, table;
    QString oidSql;
    QString rename, newcomer, drop;
    QString renamedName;
    // A newcomer under its names is found through the server's own look-up, which reads the
    // catalog of now: else (triggers, constraints, rules) the names are searched in the snapshot,
    // and one made after it was taken is not seen (the object is then said to be gone).
    bool lookUp = true;
    // The search by names finds a newcomer made after the snapshot: not an index by its table,
    // whose table is known through pg_index, a catalog read through the snapshot only.
    bool findsNewcomer = true;
};

class IsolationCheckTest : public testdb::DatabaseTest
{
protected:
    void SetUp() override
    {
        testdb::DatabaseTest::SetUp();
        Role = testdb::uniqueName(QStringLiteral("iso_r"));
        Conn = std::make_unique<testdb::DbConnForm>(database());
        Other = testdb::connect(database());
    }
    void TearDown() override
    {
        Conn.reset();
        Other.reset();
        testdb::DatabaseTest::TearDown();
        testdb::ConnPtr c = testdb::connect();
        for (const QString &r : {Role, Role + QStringLiteral("_keep")})
            testdb::exec(c.get(), QStringLiteral("DROP ROLE IF EXISTS %1").arg(r));
    }
    QString Sub(QString Text) const
    {
        return Text.replace(QStringLiteral("{r}"), Role).replace(QStringLiteral("{n}"), QStringLiteral("iso_n"));
    }
    QList<IsoKind> Kinds() const
    {
        const QString rel = QStringLiteral("SELECT to_regclass('iso.%1')::oid");
        return {
            {"table", 45, "iso", "t", {}, rel.arg("t"), "ALTER TABLE iso.t RENAME TO t_keep", "CREATE TABLE iso.t (z int)",
             "DROP TABLE iso.t", "t_keep"},
            {"index", 46, "iso", "ix", "ti", rel.arg("ix"), "ALTER INDEX iso.ix RENAME TO ix_keep",
             "CREATE INDEX ix ON iso.ti (a)", "DROP INDEX iso.ix", "ix_keep", true, false},
            {"view", 47, "iso", "v", {}, rel.arg("v"), "ALTER VIEW iso.v RENAME TO v_keep", "CREATE VIEW iso.v AS SELECT 2 AS y",
             "DROP VIEW iso.v", "v_keep"},
            {"sequence", 58, "iso", "sq", {}, rel.arg("sq"), "ALTER SEQUENCE iso.sq RENAME TO sq_keep", "CREATE SEQUENCE iso.sq",
             "DROP SEQUENCE iso.sq", "sq_keep"},
            {"function", 52, "iso", "f", "23", "SELECT to_regprocedure('iso.f(integer)')::oid",
             "ALTER FUNCTION iso.f(integer) RENAME TO f_keep",
             "CREATE FUNCTION iso.f(integer) RETURNS int LANGUAGE sql AS 'SELECT 2'", "DROP FUNCTION iso.f(integer)", "f_keep"},
            {"type", 55, "iso", "ty", {}, "SELECT to_regtype('iso.ty')::oid", "ALTER TYPE iso.ty RENAME TO ty_keep",
             "CREATE TYPE iso.ty AS ENUM ('b')", "DROP TYPE iso.ty", "ty_keep"},
            {"trigger", 57, "iso", "tg", "tt", "SELECT oid FROM pg_trigger WHERE tgname = 'tg'",
             "ALTER TRIGGER tg ON iso.tt RENAME TO tg_keep",
             "CREATE TRIGGER tg AFTER INSERT ON iso.tt FOR EACH ROW EXECUTE FUNCTION iso.trf()", "DROP TRIGGER tg ON iso.tt",
             "tg_keep", false, false},
            {"constraint", 66, "iso", "ck", "tc", "SELECT oid FROM pg_constraint WHERE conname = 'ck'",
             "ALTER TABLE iso.tc RENAME CONSTRAINT ck TO ck_keep", "ALTER TABLE iso.tc ADD CONSTRAINT ck CHECK (a < 100)",
             "ALTER TABLE iso.tc DROP CONSTRAINT ck", "ck_keep", false, false},
            {"rule", 127, "iso", "ru", "tr", "SELECT oid FROM pg_rewrite WHERE rulename = 'ru'",
             "ALTER RULE ru ON iso.tr RENAME TO ru_keep",
             "CREATE RULE ru AS ON DELETE TO iso.tr WHERE old.a = 1 DO INSTEAD NOTHING", "DROP RULE ru ON iso.tr", "ru_keep",
             false, false},
            {"schema", 4, {}, "iso_n", {}, "SELECT 'iso_n'::regnamespace::oid", "ALTER SCHEMA iso_n RENAME TO iso_n_keep",
             "CREATE SCHEMA iso_n", "DROP SCHEMA iso_n", "iso_n_keep"},
            {"role", 68, {}, Role, {}, Sub("SELECT '{r}'::regrole::oid"), Sub("ALTER ROLE {r} RENAME TO {r}_keep"),
             Sub("CREATE ROLE {r}"), Sub("DROP ROLE {r}"), Role + QStringLiteral("_keep")},
        };
    }
    // Every object made anew (the schema iso holds the tables of the column cases: tcol, whose
    // column b another session renames and replaces, and tdrop, whose b it drops).
    void Make()
    {
        exec("DROP SCHEMA IF EXISTS iso CASCADE; DROP SCHEMA IF EXISTS iso_n; DROP SCHEMA IF EXISTS iso_n_keep; CREATE SCHEMA iso");
        exec(Sub("DROP ROLE IF EXISTS {r}; DROP ROLE IF EXISTS {r}_keep; CREATE ROLE {r}; CREATE SCHEMA iso_n"));
        exec("CREATE TABLE iso.t (a int); CREATE TABLE iso.ti (a int); CREATE INDEX ix ON iso.ti (a);"
             "CREATE VIEW iso.v AS SELECT 1 AS x; CREATE SEQUENCE iso.sq;"
             "CREATE FUNCTION iso.f(integer) RETURNS int LANGUAGE sql AS 'SELECT 1'; CREATE TYPE iso.ty AS ENUM ('a');"
             "CREATE TABLE iso.tt (a int); CREATE FUNCTION iso.trf() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';"
             "CREATE TRIGGER tg BEFORE UPDATE ON iso.tt FOR EACH ROW EXECUTE FUNCTION iso.trf();"
             "CREATE TABLE iso.tc (a int CONSTRAINT ck CHECK (a > 0));"
             "CREATE TABLE iso.tr (a int); CREATE RULE ru AS ON DELETE TO iso.tr DO INSTEAD NOTHING;"
             "CREATE TABLE iso.tcol (a int, b int); CREATE TABLE iso.tdrop (a int, b int)");
    }
    // The objects as a window knows them, and the columns b of tcol and tdrop.
    QList<TkdCatalogObject> Known(QList<QList<TkdFollowedColumn>> &Columns)
    {
        QList<TkdCatalogObject> known;
        for (const IsoKind &k : Kinds()) {
            known << TkdCatalogObject{k.code, scalar(k.oidSql).toUInt(), k.schema, k.name, k.table, {}};
            Columns << QList<TkdFollowedColumn>{};
        }
        for (const char *t : {"tcol", "tdrop"}) {
            known << TkdCatalogObject{45, scalar(QStringLiteral("SELECT to_regclass('iso.%1')::oid").arg(t)).toUInt(), "iso", t, {}, {}};
            Columns << QList<TkdFollowedColumn>{{2, "b"}};
        }
        return known;
    }
    void Begin(const char *Level) { Conn->FDb.execute(QStringLiteral("BEGIN ISOLATION LEVEL %1").arg(QLatin1String(Level))); }

    QString Role;
    std::unique_ptr<testdb::DbConnForm> Conn;
    testdb::ConnPtr Other;
};

} // namespace

// Inside a block of each isolation level whose snapshot was taken before, another session
// renames each object and makes a newcomer under its names, or drops it (with or without a
// newcomer), and renames or drops a column, committed. The check reads what a statement that
// writes the names would reach now: the object under its new names, a newcomer under the old
// ones, or nothing, whatever the level; and so does the reading by OID, and the search by names
// finds the newcomer. What the block itself renamed or dropped counts as done by it. Before, under
// REPEATABLE READ and SERIALIZABLE the check read the catalog of the snapshot: every object
// still stood under its names, and a DROP or ALTER by those names reached the newcomer.
TEST_F(IsolationCheckTest, TheCheckSeesWhatTheNamesReachNowUnderEveryIsolationLevel)
{
    enum Change { Renamed, Replaced, Dropped };
    for (const char *level : {"READ COMMITTED", "REPEATABLE READ", "SERIALIZABLE"})
        for (const Change change : {Renamed, Replaced, Dropped}) {
            SCOPED_TRACE(testing::Message() << level << (change == Renamed ? ", renamed with a newcomer"
                                                         : change == Replaced ? ", dropped with a newcomer"
                                                                              : ", dropped"));
            Make();
            QList<QList<TkdFollowedColumn>> columns;
            const QList<TkdCatalogObject> known = Known(columns);
            Begin(level);
            // An object of no kind followed, alone, stands (the statement still reads a catalog).
            ASSERT_EQ(CheckFollowedObjects(Conn.get(), {TkdCatalogObject{0, 0, "iso", "nothing", {}, {}}}).first().Fate,
                      TFollowedFate::Stands);
            // The block's snapshot is taken here: everything stands.
            for (const TFollowedCheck &c : CheckFollowedObjects(Conn.get(), known, columns))
                ASSERT_EQ(c.Fate, TFollowedFate::Stands) << FollowedNamesText(c.Now).toStdString();
            const QList<IsoKind> kinds = Kinds();
            for (const IsoKind &k : kinds) {
                testdb::exec(Other.get(), change == Renamed ? k.rename : k.drop);
                if (change != Dropped)
                    testdb::exec(Other.get(), k.newcomer);
            }
            testdb::exec(Other.get(), "ALTER TABLE iso.tcol RENAME COLUMN b TO b_keep; ALTER TABLE iso.tcol ADD COLUMN b int;"
                                      "ALTER TABLE iso.tdrop DROP COLUMN b");

            const QList<TFollowedCheck> checks = CheckFollowedObjects(Conn.get(), known, columns);
            const TkdCatalogFacts facts = ReadFollowedObjects(Conn.get(), known);
            // Asked only whether each is gone: a renamed one stands, a dropped one is gone (a
            // newcomer under its names is not looked for), none of it by this transaction; the
            // objects asked whole beside them keep their findings.
            QSet<int> odd;
            for (int i = 1; i < known.size(); i += 2)
                odd.insert(i);
            const QList<TFollowedCheck> gone = CheckFollowedObjects(Conn.get(), known, columns, odd);
            ASSERT_EQ(gone.size(), known.size());
            for (int i = 0; i < known.size(); ++i) {
                SCOPED_TRACE(i);
                if (!odd.contains(i)) {
                    EXPECT_EQ(gone.at(i).Fate, checks.at(i).Fate);
                    continue;
                }
                EXPECT_EQ(gone.at(i).Fate, change == Renamed || i >= kinds.size() ? TFollowedFate::Stands : TFollowedFate::Gone);
                EXPECT_FALSE(gone.at(i).Here);
            }
            ASSERT_EQ(checks.size(), known.size());
            for (int i = 0; i < kinds.size(); ++i) {
                const IsoKind &k = kinds.at(i);
                SCOPED_TRACE(k.what);
                const TFollowedCheck &c = checks.at(i);
                EXPECT_FALSE(c.Here);
                // Checked alone, the statement reads only its kind's catalog: the same finding.
                const QList<TFollowedCheck> alone = CheckFollowedObjects(Conn.get(), {known.at(i)});
                ASSERT_EQ(alone.size(), 1);
                EXPECT_EQ(alone.first().Fate, c.Fate);
                EXPECT_EQ(alone.first().Now.Name, c.Now.Name);
                const std::optional<TkdCatalogObject> now = facts.Find(k.code, known.at(i).Oid);
                const std::optional<TkdCatalogObject> named = FindFollowedObject(Conn.get(), k.code, k.schema, k.name, k.table);
                switch (change) {
                case Renamed:
                    EXPECT_EQ(c.Fate, TFollowedFate::Renamed);
                    EXPECT_EQ(c.Now.Name, k.renamedName);
                    EXPECT_EQ(c.Now.Schema, k.schema);
                    EXPECT_EQ(c.Now.Table, k.table);
                    ASSERT_TRUE(now.has_value());
                    EXPECT_EQ(now->Name, k.renamedName);
                    break;
                case Replaced:
                case Dropped: {
                    const bool seen = change == Replaced && (k.lookUp || QLatin1String(level) == QLatin1String("READ COMMITTED"));
                    EXPECT_EQ(c.Fate, seen ? TFollowedFate::Replaced : TFollowedFate::Gone);
                    EXPECT_FALSE(now.has_value());
                    break;
                }
                }
                // The names lead to the newcomer (where the server looks it up by name).
                if (change != Dropped && (k.findsNewcomer || QLatin1String(level) == QLatin1String("READ COMMITTED"))) {
                    ASSERT_TRUE(named.has_value());
                    EXPECT_NE(named->Oid, known.at(i).Oid);
                    EXPECT_EQ(QString::number(named->Oid), scalar(k.oidSql));
                } else {
                    EXPECT_FALSE(named.has_value());
                }
            }
            const TFollowedCheck &moved = checks.at(kinds.size());
            EXPECT_EQ(moved.Fate, TFollowedFate::ColumnMoved);
            EXPECT_EQ(moved.ColumnNow, QStringLiteral("b_keep"));
            EXPECT_FALSE(moved.ColumnDropped);
            const TFollowedCheck &dropped = checks.at(kinds.size() + 1);
            EXPECT_EQ(dropped.Fate, TFollowedFate::ColumnMoved);
            EXPECT_TRUE(dropped.ColumnDropped);
            Conn->FDb.execute("ROLLBACK");
        }
}

// What the block did itself, at each level: a rename, a drop and a column renamed are its own
// (Here), so that a run's check after its statements takes them as done.
TEST_F(IsolationCheckTest, TheBlocksOwnChangesAreItsOwnUnderEveryIsolationLevel)
{
    for (const char *level : {"READ COMMITTED", "REPEATABLE READ", "SERIALIZABLE"}) {
        SCOPED_TRACE(level);
        Make();
        QList<QList<TkdFollowedColumn>> columns;
        const QList<TkdCatalogObject> known = Known(columns);
        Begin(level);
        for (const TFollowedCheck &c : CheckFollowedObjects(Conn.get(), known, columns))
            ASSERT_EQ(c.Fate, TFollowedFate::Stands);
        Conn->FDb.execute("ALTER TABLE iso.t RENAME TO t_mine");
        Conn->FDb.execute("DROP SEQUENCE iso.sq");
        Conn->FDb.execute("ALTER TABLE iso.tcol RENAME COLUMN b TO b_mine");
        const QList<TFollowedCheck> checks = CheckFollowedObjects(Conn.get(), known, columns);
        EXPECT_EQ(checks.at(0).Fate, TFollowedFate::Renamed);
        EXPECT_EQ(checks.at(0).Now.Name, QStringLiteral("t_mine"));
        EXPECT_TRUE(checks.at(0).Here);
        EXPECT_EQ(checks.at(3).Fate, TFollowedFate::Gone);
        EXPECT_TRUE(checks.at(3).Here);
        const TFollowedCheck &column = checks.at(known.size() - 2);
        EXPECT_EQ(column.Fate, TFollowedFate::ColumnMoved);
        EXPECT_EQ(column.ColumnNow, QStringLiteral("b_mine"));
        EXPECT_TRUE(column.Here);
        EXPECT_EQ(checks.at(1).Fate, TFollowedFate::Stands) << "the others stand";
        // Asked only whether they are gone: the renamed table stands, the dropped sequence is gone
        // by this transaction, and a column moved is no finding.
        QSet<int> all;
        for (int i = 0; i < known.size(); ++i)
            all.insert(i);
        const QList<TFollowedCheck> gone = CheckFollowedObjects(Conn.get(), known, columns, all);
        ASSERT_EQ(gone.size(), known.size());
        for (int i = 0; i < gone.size(); ++i) {
            EXPECT_EQ(gone.at(i).Fate, i == 3 ? TFollowedFate::Gone : TFollowedFate::Stands) << i;
            EXPECT_EQ(gone.at(i).Here, i == 3) << i;
        }
        Conn->FDb.execute("ROLLBACK");
    }
}

namespace {

// An EUC_JP database with two tables whose names are the bytes A2E2 and ADF0: both read "≒" in
// UTF-8, the client's encoding, whose "≒" converts back to A2E2.
class LookAlikeIsolationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FDatabase = testdb::uniqueName(QStringLiteral("vantor_lai"));
        testdb::exec(testdb::connect().get(),
                     QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'EUC_JP' LC_COLLATE 'C' LC_CTYPE 'C'").arg(FDatabase));
        testdb::ConnPtr c = testdb::connect(FDatabase);
        testdb::exec(c.get(), QStringLiteral("CREATE SCHEMA la"));
        for (const char *bytes : {"a2e2", "adf0"}) {
            testdb::exec(c.get(), QStringLiteral("DO $$BEGIN EXECUTE format('CREATE TABLE la.%I (who text)', "
                                                 "convert_from('\\x%1'::bytea, 'EUC_JP')); END$$")
                                      .arg(QLatin1String(bytes)));
            Oids << testdb::scalar(c.get(), QStringLiteral("SELECT oid FROM pg_class WHERE relnamespace = 'la'::regnamespace AND "
                                                           "convert_to(CAST(relname AS text), 'EUC_JP') = '\\x%1'::bytea")
                                                .arg(QLatin1String(bytes)));
        }
        Conn = std::make_unique<testdb::DbConnForm>(FDatabase);
    }
    void TearDown() override
    {
        Conn.reset();
        if (!FDatabase.isEmpty())
            testdb::dropDatabase(FDatabase);
    }
    QString FDatabase;
    QStringList Oids;
    std::unique_ptr<testdb::DbConnForm> Conn;
};

} // namespace

// Both tables are known as "≒" by their OIDs. At every isolation level, in a block whose snapshot
// was taken before, the one of bytes ADF0 is unnamable (no text of the client's encoding reaches
// it), and the one of bytes A2E2 stands.
TEST_F(LookAlikeIsolationTest, ANameNoTextCanWriteIsUnnamableAtEveryLevel)
{
    ASSERT_EQ(Oids.size(), 2);
    const QList<TkdCatalogObject> known{{45, Oids.at(0).toUInt(), "la", QStringLiteral("≒"), {}, {}},
                                        {45, Oids.at(1).toUInt(), "la", QStringLiteral("≒"), {}, {}}};
    for (const char *level : {"READ COMMITTED", "REPEATABLE READ", "SERIALIZABLE"}) {
        SCOPED_TRACE(level);
        Conn->FDb.execute(QStringLiteral("BEGIN ISOLATION LEVEL %1").arg(QLatin1String(level)));
        Conn->FDb.execute(QStringLiteral("SELECT 1"));
        const QList<TFollowedCheck> checks = CheckFollowedObjects(Conn.get(), known);
        ASSERT_EQ(checks.size(), 2);
        EXPECT_EQ(checks.at(0).Fate, TFollowedFate::Stands);
        EXPECT_EQ(checks.at(1).Fate, TFollowedFate::Unnamable);
        Conn->FDb.execute(QStringLiteral("ROLLBACK"));
    }
}

// A shell type (declared, not yet defined) and a routine on it, which the server's type look-ups
// refuse with an error: both are found by their names, read by their OIDs and checked, at each
// isolation level; gone and made again under their names, the type is replaced. A first version
// of the check through the server's look-ups failed on a shell type with the server's error, and
// the source editor of such a type never opened.
TEST_F(IsolationCheckTest, AShellTypeAndARoutineOnItAreFoundAndChecked)
{
    for (const char *level : {"READ COMMITTED", "REPEATABLE READ", "SERIALIZABLE"}) {
        SCOPED_TRACE(level);
        exec("DROP SCHEMA IF EXISTS iso CASCADE; CREATE SCHEMA iso; CREATE TYPE iso.sh;"
             "CREATE FUNCTION iso.g(iso.sh) RETURNS int LANGUAGE internal AS 'int4in'");
        const QString types = scalar("SELECT proargtypes::text FROM pg_proc WHERE proname = 'g' AND pronamespace = 'iso'::regnamespace");
        Begin(level);
        const std::optional<TkdCatalogObject> shell = FindFollowedObject(Conn.get(), 55, "iso", "sh", {});
        const std::optional<TkdCatalogObject> routine = FindFollowedObject(Conn.get(), 52, "iso", "g", types);
        ASSERT_TRUE(shell.has_value());
        ASSERT_TRUE(routine.has_value());
        EXPECT_EQ(ReadFollowedObjects(Conn.get(), {*shell, *routine}).Count(), 2);
        for (const TFollowedCheck &c : CheckFollowedObjects(Conn.get(), {*shell, *routine}))
            EXPECT_EQ(c.Fate, TFollowedFate::Stands);
        Conn->FDb.execute("ROLLBACK");
        // Made again under the same names before the block's snapshot: the type is replaced; the
        // routine, whose argument type is another type now, is gone.
        exec("DROP SCHEMA iso CASCADE; CREATE SCHEMA iso; CREATE TYPE iso.sh;"
             "CREATE FUNCTION iso.g(iso.sh) RETURNS int LANGUAGE internal AS 'int4in'");
        Begin(level);
        const QList<TFollowedCheck> checks = CheckFollowedObjects(Conn.get(), {*shell, *routine});
        EXPECT_EQ(checks.value(0).Fate, TFollowedFate::Replaced);
        EXPECT_EQ(checks.value(1).Fate, TFollowedFate::Gone);
        Conn->FDb.execute("ROLLBACK");
    }
}

namespace {

// The gate's check of names a statement writes without their schema, on a database of the
// test's own: the checking session's search path names a schema "sh" that does not exist yet,
// then the schema "sp" that holds the objects; another session makes "sh" and newcomers in it.
class SearchPathCheckTest : public testdb::DatabaseTest
{
protected:
    void SetUp() override
    {
        testdb::DatabaseTest::SetUp();
        Role = testdb::uniqueName(QStringLiteral("nu_r"));
        exec("CREATE SCHEMA sp; CREATE TABLE sp.srlog (x int);"
             "CREATE FUNCTION sp.snorm(text) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT lower($1)';"
             "CREATE DOMAIN sp.dom AS int CHECK (VALUE > 0)");
        Conn = std::make_unique<testdb::DbConnForm>(database());
        Conn->FDb.execute(QStringLiteral("SET search_path = sh, sp"));
        Other = testdb::connect(database());
    }
    void TearDown() override
    {
        Conn.reset();
        Other.reset();
        testdb::DatabaseTest::TearDown();
        testdb::ConnPtr c = testdb::connect();
        testdb::exec(c.get(), QStringLiteral("DROP ROLE IF EXISTS %1").arg(Role));
    }
    // The objects as a re-created text names them, bare or after their schema.
    QList<TkdCatalogObject> Known(bool Bare)
    {
        QList<TkdCatalogObject> known{
            {45, scalar("SELECT 'sp.srlog'::regclass::oid").toUInt(), "sp", "srlog", {}, {}},
            {52, scalar("SELECT 'sp.snorm(text)'::regprocedure::oid").toUInt(), "sp", "snorm", "25", {}},
            {55, scalar("SELECT 'sp.dom'::regtype::oid").toUInt(), "sp", "dom", {}, {}},
        };
        for (TkdCatalogObject &o : known)
            o.Bare = Bare;
        return known;
    }
    QString Role;
    std::unique_ptr<testdb::DbConnForm> Conn;
    testdb::ConnPtr Other;
};

} // namespace

// A name written bare leads through the session's search path: once another session has made
// an object of that name in a schema earlier on the path (or a superuser one in pg_catalog,
// which every path searches first), the check finds it Hidden and names the object the name
// reaches now, under READ COMMITTED and inside a REPEATABLE READ block whose snapshot was taken
// before. The same objects written after their schema still stand. Before, the check compared
// the names by OID only: every object stood, and the re-created text reached the newcomer.
TEST_F(SearchPathCheckTest, ANameWrittenBareMustLeadToItsObjectThroughTheSearchPath)
{
    const QList<TkdCatalogObject> bare = Known(true);
    const QList<TkdCatalogObject> qualified = Known(false);
    for (const TFollowedCheck &c : CheckFollowedObjects(Conn.get(), bare))
        EXPECT_EQ(c.Fate, TFollowedFate::Stands) << c.Now.Name.toStdString();
    const struct {
        const char *Level;
        const char *Newcomers;
        const char *Reached[3];
    } cases[] = {
        {"READ COMMITTED",
         "CREATE SCHEMA sh; CREATE TABLE sh.srlog (x int); "
         "CREATE FUNCTION sh.snorm(text) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT upper($1)'; CREATE DOMAIN sh.dom AS text",
         {"sh.srlog", "sh.snorm(pg_catalog.text)", "sh.dom"}},
        {"REPEATABLE READ",
         "CREATE SCHEMA sh; CREATE TABLE sh.srlog (x int); "
         "CREATE FUNCTION sh.snorm(text) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT upper($1)'; CREATE DOMAIN sh.dom AS text",
         {"sh.srlog", "sh.snorm(pg_catalog.text)", "sh.dom"}},
        {"REPEATABLE READ",
         "CREATE FUNCTION pg_catalog.snorm(text) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT upper($1)'",
         {"", "pg_catalog.snorm(pg_catalog.text)", ""}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.Level << ": " << k.Newcomers);
        Conn->FDb.execute(QStringLiteral("BEGIN ISOLATION LEVEL %1").arg(QLatin1String(k.Level)));
        // The block's snapshot is taken before the newcomers are made.
        EXPECT_EQ(CheckFollowedObjects(Conn.get(), bare).size(), 3);
        testdb::exec(Other.get(), QString::fromUtf8(k.Newcomers));
        const QList<TFollowedCheck> checks = CheckFollowedObjects(Conn.get(), bare);
        ASSERT_EQ(checks.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QString reached = QString::fromUtf8(k.Reached[i]);
            EXPECT_EQ(checks.at(i).Fate, reached.isEmpty() ? TFollowedFate::Stands : TFollowedFate::Hidden) << i;
            EXPECT_EQ(checks.at(i).HiddenBy, reached) << i;
        }
        for (const TFollowedCheck &c : CheckFollowedObjects(Conn.get(), qualified))
            EXPECT_EQ(c.Fate, TFollowedFate::Stands) << c.Now.Name.toStdString();
        // The gate says which object the bare name reaches and that nothing ran.
        TkdObjectGate gate(Conn.get());
        for (const TkdCatalogObject &o : bare)
            gate.Add(o);
        // The finding is read by its index next: without one the test cannot go on.
        ASSERT_FALSE(gate.CheckBefore());
        const QString told = gate.FindingText();
        EXPECT_TRUE(told.contains(QStringLiteral("別のオブジェクト「%1」").arg(checks.at(gate.FindingIndex()).HiddenBy)))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("何も実行しませんでした。"))) << told.toStdString();
        Conn->FDb.execute(QStringLiteral("ROLLBACK"));
        testdb::exec(Other.get(), "DROP SCHEMA IF EXISTS sh CASCADE; DROP FUNCTION IF EXISTS pg_catalog.snorm(text)");
    }
}

// A session whose role may not use the schema of an object another session dropped and made
// again under its names: the check says in the gate's own words that the object is gone (and
// under READ COMMITTED that another stands under its names), and the search by names answers
// nothing, where the server's look-up by names raised "permission denied for schema".
TEST_F(SearchPathCheckTest, ASchemaTheRoleMayNotUseGivesTheGatesOwnFinding)
{
    exec(QStringLiteral("CREATE ROLE %1; CREATE SCHEMA nu; CREATE TABLE nu.t (a int)").arg(Role));
    Conn->FDb.execute(QStringLiteral("SET ROLE %1").arg(Role));
    for (const char *level : {"READ COMMITTED", "REPEATABLE READ"}) {
        SCOPED_TRACE(level);
        const TkdCatalogObject t{45, scalar("SELECT 'nu.t'::regclass::oid").toUInt(), "nu", "t", {}, {}};
        Conn->FDb.execute(QStringLiteral("BEGIN ISOLATION LEVEL %1").arg(QLatin1String(level)));
        EXPECT_EQ(CheckFollowedObjects(Conn.get(), {t}).value(0).Fate, TFollowedFate::Stands);
        exec("DROP TABLE nu.t; CREATE TABLE nu.t (b int)");
        QList<TFollowedCheck> checks;
        EXPECT_NO_THROW(checks = CheckFollowedObjects(Conn.get(), {t}));
        const TFollowedFate fate = checks.value(0).Fate;
        if (QLatin1String(level) == QLatin1String("READ COMMITTED"))
            EXPECT_EQ(fate, TFollowedFate::Replaced);
        else
            EXPECT_TRUE(fate == TFollowedFate::Replaced || fate == TFollowedFate::Gone);
        TkdObjectGate gate(Conn.get());
        gate.Add(t);
        bool stands = true;
        EXPECT_NO_THROW(stands = gate.CheckBefore());
        EXPECT_FALSE(stands);
        EXPECT_TRUE(gate.FindingText().contains(QStringLiteral("データベースから削除され"))) << gate.FindingText().toStdString();
        EXPECT_NO_THROW(FindFollowedObject(Conn.get(), 45, "nu", "t", {}));
        Conn->FDb.execute(QStringLiteral("ROLLBACK"));
    }
}

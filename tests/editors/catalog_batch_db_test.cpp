// Scripts of many indexes, constraints, triggers, tables and sequences read a block at a time
// against the sandbox server: for awkward fixtures (every index access method, operator classes,
// collations, expressions, partial and INCLUDE indexes; all five constraint kinds with
// deferral, MATCH, NOT VALID, NO INHERIT and exclusions; triggers with arguments, WHEN,
// transition tables, constraint triggers and every enabled state; equal names in two
// schemas and on two tables; tables with every kind of fact, sequences with every option)
// and for every object of the sample database, the batch
// writes each object's script exactly as the one-object read does, in a few statements.
// Objects missing, not announced or scripted out of order, and the end of the batch.
#include "core/deparse_path.h"
#include "core/kdscriptbatch.h"
#include "editors/catalog_batch.h"
#include "editors/constraint_def.h"
#include "editors/index_script.h"
#include "editors/rule_def.h"
#include "editors/sequence_def.h"
#include "editors/source_def.h"
#include "editors/table_def.h"
#include "editors/trigger_def.h"
#include "editors/view_def.h"
#include "editors/editor_fixture.h"
#include "support/own_database.h"

#include <functional>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

struct TItem {
    int Code;
    QString Schema, Table, Name;
    quint32 Oid = 0; // functions and procedures
};

QString Desc(const TItem &i)
{
    return QString::number(i.Code) + u' ' + i.Schema + u'.' + i.Table + u'.' + i.Name + (i.Oid ? u' ' + QString::number(i.Oid) : QString());
}

// The kinds of objects read a block at a time, and the statements one block of each takes.
const QList<int> kIndexKinds = {46, 66, 57};
const QList<int> kRelationKinds = {45, 58};
// The statements of one block: the objects' own facts with what their scripts add from the
// catalog (owners, comments, settings made by ALTER), in one statement for every kind but
// constraints (their facts and their indexes') and tables (their facts and their columns').
const QHash<int, int> kBlockStatements = {{46, 1}, {66, 2}, {57, 1}, {45, 2}, {58, 1}, {55, 1}, {52, 1}, {51, 1}, {47, 1}, {127, 1}};
// Functions (aggregates among them) and procedures, views and rules: each read with what its
// trailer writes in one statement per block.
const QList<int> kSourceKinds = {52, 51, 47, 127};

// Every index, table constraint and trigger (or every table and sequence) of the schemas,
// read by libpq.
QList<TItem> CatalogItems(PGconn *c, const QStringList &schemas, const QList<int> &kinds = kIndexKinds)
{
    QStringList literals;
    for (const QString &s : schemas)
        literals << QuoteLiteral(s);
    const QString in = QStringLiteral("ARRAY[%1]::name[]").arg(literals.join(u','));
    const QString sql = QStringLiteral(
        "SELECT string_agg(x, chr(2) ORDER BY x) FROM ("
        "SELECT '46' || chr(1) || n.nspname || chr(1) || chr(1) || c.relname AS x FROM pg_index i "
        "JOIN pg_class c ON c.oid = i.indexrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ANY(%1) "
        // constraints and triggers as the lists show them: not the copies a table only inherits nor
        // the clones of a partitioned table's triggers, which come with their parents' and write
        // nothing of their own
        "UNION ALL SELECT '66' || chr(1) || n.nspname || chr(1) || t.relname || chr(1) || k.conname FROM pg_constraint k "
        "JOIN pg_class t ON t.oid = k.conrelid JOIN pg_namespace n ON n.oid = t.relnamespace WHERE n.nspname = ANY(%1) "
        "AND k.conislocal "
        "UNION ALL SELECT '57' || chr(1) || n.nspname || chr(1) || t.relname || chr(1) || g.tgname FROM pg_trigger g "
        "JOIN pg_class t ON t.oid = g.tgrelid JOIN pg_namespace n ON n.oid = t.relnamespace "
        "WHERE n.nspname = ANY(%1) AND NOT g.tgisinternal AND g.tgparentid = 0 "
        "UNION ALL SELECT CASE WHEN c.relkind = 'S' THEN '58' ELSE '45' END || chr(1) || n.nspname || chr(1) || chr(1) "
        "|| c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = ANY(%1) AND c.relkind IN ('r', 'p', 'f', 'S') "
        // the types the source editor scripts: composite, enum, range, shell, user base types
        "UNION ALL SELECT '55' || chr(1) || n.nspname || chr(1) || chr(1) || t.typname FROM pg_type t "
        "JOIN pg_namespace n ON n.oid = t.typnamespace LEFT JOIN pg_class c ON c.oid = t.typrelid "
        "WHERE n.nspname = ANY(%1) AND (c.relkind = 'c' OR t.typtype IN ('e', 'r', 'p') OR (t.typtype = 'b' "
        "AND t.typcategory NOT IN ('A','B','C','D','E','G','I','N','P','R','S','T','V','X'))) "
        // functions and aggregates (52) and procedures (51), with their OIDs; not a range type's
        // constructors, which come with their type and write nothing of their own
        "UNION ALL SELECT CASE WHEN p.prokind = 'p' THEN '51' ELSE '52' END || chr(1) || n.nspname || chr(1) || chr(1) "
        "|| p.proname || chr(1) || p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = ANY(%1) "
        "AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_proc'::regclass AND d.objid = p.oid AND d.deptype = 'i') "
        "UNION ALL SELECT '47' || chr(1) || n.nspname || chr(1) || chr(1) || c.relname FROM pg_class c "
        "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ANY(%1) AND c.relkind = 'v' "
        "UNION ALL SELECT '127' || chr(1) || n.nspname || chr(1) || t.relname || chr(1) || r.rulename FROM pg_rewrite r "
        "JOIN pg_class t ON t.oid = r.ev_class JOIN pg_namespace n ON n.oid = t.relnamespace "
        "WHERE n.nspname = ANY(%1) AND r.rulename <> '_RETURN') s").arg(in);
    QList<TItem> items;
    for (const QString &row : testdb::scalar(c, sql).split(QChar(2), Qt::SkipEmptyParts)) {
        const QStringList f = row.split(QChar(1));
        if (kinds.contains(f.value(0).toInt()))
            items << TItem{f.value(0).toInt(), f.value(1), f.value(2), f.value(3), f.value(4).toUInt()};
    }
    return items;
}

struct TScripts {
    QList<QStringList> Texts;
    QList<bool> Written;
    // The catalog's reads; the switches of the search path the definitions are read under
    // (core/deparse_path.h) apart, as PathSwitches.
    qint64 Statements = 0;
    qint64 PathSwitches = 0;
    // With the kinds read ahead of the loop: the statements of that reading, and its switches.
    qint64 AheadStatements = 0;
    qint64 AheadPathSwitches = 0;
};

// How many times the path changes from one object to the next in that order, the first
// object's path counted as a change: what a loop that sets the path once per change sends.
qint64 PathChanges(const QList<TItem> &Order, const QString &LoginSchema)
{
    qint64 changes = 0;
    QString last;
    for (int i = 0; i < Order.size(); ++i) {
        const QString path = ScriptDeparsePath(Order.at(i).Schema, LoginSchema);
        if (i == 0 || path != last)
            ++changes;
        last = path;
    }
    return changes;
}

// Scripts the items in the given order as the list's script output does (its loop scope),
// with the items announced to a batch or without.
TScripts ScriptAll(TfrmObject *form, const QList<TItem> &items, bool batched, const QList<TItem> &order = {},
                   const db::Connection::StatementObserver &also = {}, bool readAhead = false)
{
    const TfrmObject::TScriptLoopScope lookups(form);
    TScriptBatch batch(form);
    if (batched)
        for (const TItem &i : items)
            batch.Add(i.Code, i.Schema, i.Name, i.Table, i.Oid);
    TScripts out;
    form->dbsMain()->setStatementObserver([&out, &also](const QString &sql) {
        if (sql.contains(QStringLiteral("set_config('search_path'")))
            ++out.PathSwitches;
        if (also)
            also(sql);
    });
    if (readAhead) {
        const qint64 start = form->dbsMain()->statementCount();
        const std::function<void()> read = batch.ReadAhead();
        out.AheadStatements = form->dbsMain()->statementCount() - start - out.PathSwitches;
        out.AheadPathSwitches = out.PathSwitches;
        out.PathSwitches = 0;
        if (read)
            read();
    }
    const qint64 before = form->dbsMain()->statementCount();
    for (const TItem &i : order.isEmpty() ? items : order) {
        TScriptSink sink;
        out.Written << form->OutputScript(i.Code, i.Schema, i.Name, sink, QString(), QString(), i.Oid, i.Table);
        out.Texts << sink.Lines();
    }
    out.Statements = form->dbsMain()->statementCount() - before - out.PathSwitches;
    form->dbsMain()->setStatementObserver({});
    return out;
}

// The scripts of the items written one object at a time (single) and another way give the
// same text, object by object.
void ExpectSameTexts(const QList<TItem> &items, const TScripts &single, const TScripts &other)
{
    ASSERT_EQ(single.Texts.size(), items.size());
    ASSERT_EQ(other.Texts.size(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(Desc(items[i]).toStdString());
        EXPECT_TRUE(single.Written[i]);
        EXPECT_EQ(other.Written[i], single.Written[i]);
        EXPECT_EQ(other.Texts[i], single.Texts[i]);
    }
}

// The same objects scripted with and without the batch give the same text, object by object.
void ExpectSameScripts(TfrmObject *form, const QList<TItem> &items)
{
    const TScripts single = ScriptAll(form, items, false);
    const TScripts batched = ScriptAll(form, items, true);
    ExpectSameTexts(items, single, batched);
    // One read per object alone (several for a table); one block per kind in the batch.
    EXPECT_GE(single.Statements, items.size());
    QSet<int> kinds;
    for (const TItem &i : items)
        kinds << i.Code;
    int blocks = 0;
    for (int k : kinds)
        blocks += kBlockStatements.value(k);
    // A block is read under the search path its objects' definitions are read under: one for
    // the login schema's objects (written without their schema) and one for the others.
    QSet<QString> paths;
    for (const TItem &i : items)
        paths << ScriptDeparsePath(i.Schema, form->CurrentSchema());
    EXPECT_LE(batched.Statements, blocks * qMax<qsizetype>(1, paths.size()));
    // The search path is set once per change along the objects, and put back once at the end;
    // in the batch also once per path for each kind's block, and put back after it.
    const qint64 changes = PathChanges(items, form->CurrentSchema());
    EXPECT_LE(single.PathSwitches, changes + 1);
    EXPECT_LE(batched.PathSwitches, changes + 1 + kinds.size() * (paths.size() + 1));
}

// The items scripted alone and in a block by a role of their own, which has USAGE on the first
// schema and the grants given; the role is gone afterwards.
std::pair<TScripts, TScripts> ScriptedByAReader(TfrmObject *Conn, const std::function<void(const QString &)> &Exec,
                                                const QString &Schema, const QStringList &Grants, const QList<TItem> &Items)
{
    const QString role = QuoteIdentifier(Schema + "_reader", true);
    Exec("DROP ROLE IF EXISTS " + role);
    Exec("CREATE ROLE " + role);
    Exec("GRANT USAGE ON SCHEMA " + QuoteIdentifier(Schema, true) + " TO " + role);
    for (const QString &g : Grants)
        Exec(g + " TO " + role);
    Conn->ExecuteSQL("SET ROLE " + role);
    const TScripts alone = ScriptAll(Conn, Items, false);
    const TScripts batched = ScriptAll(Conn, Items, true);
    Conn->ExecuteSQL("RESET ROLE");
    Exec("DROP OWNED BY " + role);
    Exec("DROP ROLE " + role);
    return {alone, batched};
}

class CatalogBatchTest : public EditorDbTest
{
protected:
    void TearDown() override
    {
        if (!FSecond.isEmpty())
            exec("DROP SCHEMA IF EXISTS " + QuoteIdentifier(FSecond, true) + " CASCADE");
        EditorDbTest::TearDown();
    }
    // Runs the statements with S. and S2. standing for the two schemas.
    void ExecFixtures(const QStringList &sql)
    {
        const QString s = QuoteIdentifier(schema(), true);
        const QString s2 = QuoteIdentifier(Second(), true);
        for (QString q : sql)
            exec(q.replace("S2.", s2 + ".").replace("S.", s + "."));
    }
    // A second schema (a Japanese name) that repeats names of the first.
    QString Second()
    {
        if (FSecond.isEmpty()) {
            FSecond = schema() + QStringLiteral("_別");
            exec("DROP SCHEMA IF EXISTS " + QuoteIdentifier(FSecond, true) + " CASCADE");
            exec("CREATE SCHEMA " + QuoteIdentifier(FSecond, true));
        }
        return FSecond;
    }
    void MakeFixtures()
    {
        // 21 three-byte characters: a name of the longest length, 63 bytes.
        const QString longName = QString(21, QChar(0x7d22));
        const QStringList sql = {
            // indexes
            "CREATE TABLE S.fx (id int, a int, b text, c int, d tsvector, r int4range, p point, n text, \"Mixed Col\" int)",
            "CREATE INDEX ix_multi ON S.fx (a DESC NULLS LAST, b COLLATE \"C\" text_pattern_ops NULLS FIRST, \"Mixed Col\")",
            "CREATE INDEX ix_hash ON S.fx USING hash (b)",
            "CREATE INDEX ix_gist ON S.fx USING gist (r, p)",
            "CREATE INDEX ix_gin ON S.fx USING gin (d) WITH (fastupdate = off)",
            "CREATE INDEX ix_brin ON S.fx USING brin (a, c) WITH (pages_per_range = 16)",
            "CREATE INDEX ix_spgist ON S.fx USING spgist (p)",
            "CREATE INDEX ix_expr ON S.fx ((a + c), lower(b) DESC, (b || 'x') COLLATE \"C\")",
            "CREATE INDEX ix_partial ON S.fx (c) WHERE c > 0 AND b <> 'WHERE x'",
            "CREATE UNIQUE INDEX ix_incl ON S.fx (a) INCLUDE (b, n) NULLS NOT DISTINCT WITH (fillfactor = 70)",
            "CREATE INDEX \"ix \"\"quoted\"\".dot\" ON S.fx (n)",
            "CREATE INDEX " + longName + " ON S.fx (id)",
            "CREATE TABLE S.part (id int, k int) PARTITION BY RANGE (id)",
            "CREATE TABLE S.part_1 PARTITION OF S.part FOR VALUES FROM (0) TO (100)",
            "CREATE INDEX ix_part ON S.part (k DESC)",
            "CREATE TABLE S2.fx (a int, b text)",
            "CREATE INDEX ix_multi ON S2.fx USING hash (b)",
            // constraints
            "CREATE TABLE S.ref (x int, y int, PRIMARY KEY (x, y))",
            "CREATE TABLE S.con (id int, x int DEFAULT 0, y int DEFAULT 0, a int, b int, r int4range, t text, "
            " CONSTRAINT con_pk PRIMARY KEY (id) WITH (fillfactor = 90), "
            " CONSTRAINT con_uq UNIQUE NULLS NOT DISTINCT (a, b) INCLUDE (t) DEFERRABLE INITIALLY DEFERRED, "
            " CONSTRAINT con_fk FOREIGN KEY (x, y) REFERENCES S.ref (x, y) MATCH FULL ON UPDATE CASCADE "
            "   ON DELETE SET DEFAULT DEFERRABLE, "
            " CONSTRAINT con_fk_null FOREIGN KEY (x, y) REFERENCES S.ref ON DELETE SET NULL (x), "
            " CONSTRAINT con_ck CHECK ((a > 0) AND (b > 0)), "
            " CONSTRAINT con_ck_ml CHECK (a > 0\n OR\n b < 10) NO INHERIT, "
            " CONSTRAINT con_ex EXCLUDE USING gist (r WITH &&, int4range(a, b) WITH &&) WHERE (a > 0), "
            " CONSTRAINT con_ex_bt EXCLUDE USING btree (t text_pattern_ops DESC NULLS LAST WITH =))",
            "ALTER TABLE S.con ADD CONSTRAINT con_fk_nv FOREIGN KEY (a, b) REFERENCES S.ref NOT VALID",
            "ALTER TABLE S.con ADD CONSTRAINT con_ck_nv CHECK (b < 100) NOT VALID",
            "CREATE TABLE S.con2 (a int CONSTRAINT con_ck CHECK (a > 1))",
            "CREATE TABLE S2.con (a int CONSTRAINT con_ck CHECK (a > 2), CONSTRAINT con_pk PRIMARY KEY (a))",
            // triggers
            "CREATE FUNCTION S.tf() RETURNS trigger LANGUAGE plpgsql AS $f$BEGIN RETURN NULL; END$f$",
            "CREATE TABLE S.tt (a int, \"Odd Col\" text, b int)",
            "CREATE TRIGGER after_x BEFORE INSERT OR UPDATE OF \"Odd Col\", b ON S.tt FOR EACH ROW "
            " WHEN (new.a > 0 AND new.\"Odd Col\" <> 'WHEN x EXECUTE') EXECUTE FUNCTION S.tf('a''b', 'c,d', '')",
            "CREATE TRIGGER del_log AFTER DELETE OR TRUNCATE ON S.tt EXECUTE FUNCTION S.tf()",
            "CREATE TRIGGER trans AFTER INSERT ON S.tt REFERENCING NEW TABLE AS nt FOR EACH STATEMENT EXECUTE FUNCTION S.tf()",
            "CREATE TRIGGER trans2 AFTER UPDATE ON S.tt REFERENCING OLD TABLE AS ot NEW TABLE AS \"New T\" "
            " FOR EACH ROW EXECUTE FUNCTION S.tf()",
            "CREATE CONSTRAINT TRIGGER ctrig AFTER INSERT OR UPDATE ON S.tt FROM S.ref DEFERRABLE INITIALLY DEFERRED "
            " FOR EACH ROW EXECUTE FUNCTION S.tf('x')",
            "CREATE TRIGGER \"無効 トリガー\" BEFORE UPDATE ON S.tt FOR EACH ROW EXECUTE FUNCTION S.tf()",
            "ALTER TABLE S.tt DISABLE TRIGGER \"無効 トリガー\"",
            "CREATE TRIGGER rep BEFORE DELETE ON S.tt FOR EACH ROW EXECUTE FUNCTION S.tf()",
            "ALTER TABLE S.tt ENABLE REPLICA TRIGGER rep",
            "CREATE TRIGGER alw AFTER INSERT OR DELETE OR UPDATE ON S.tt EXECUTE FUNCTION S.tf()",
            "ALTER TABLE S.tt ENABLE ALWAYS TRIGGER alw",
            "CREATE VIEW S.v AS SELECT * FROM S.tt",
            "CREATE TRIGGER io INSTEAD OF INSERT OR UPDATE ON S.v FOR EACH ROW EXECUTE FUNCTION S.tf()",
            "CREATE TRIGGER ptrig AFTER INSERT ON S.part FOR EACH ROW EXECUTE FUNCTION S.tf('p')",
            "CREATE TABLE S.\"t.a\"\"b\" (a int)",
            "CREATE TRIGGER after_x AFTER INSERT ON S.\"t.a\"\"b\" FOR EACH ROW EXECUTE FUNCTION S.tf()",
            "CREATE TABLE S2.tt (a int)",
            "CREATE TRIGGER after_x BEFORE INSERT ON S2.tt FOR EACH ROW WHEN (new.a IS NULL) EXECUTE FUNCTION S.tf('2')",
        };
        ExecFixtures(sql);
    }
    // Tables with each kind of fact the table script writes, and sequences with each option.
    void MakeRelationFixtures()
    {
        const QStringList sql = {
            "CREATE FUNCTION S.tf() RETURNS trigger LANGUAGE plpgsql AS $f$BEGIN RETURN NULL; END$f$",
            // identity, serial, generated, collation, defaults, comments, keys with options,
            // NOT VALID, a clustered index with a comment, triggers in each state
            "CREATE TABLE S.\"Odd \"\"Table\"\".x\" (id int GENERATED ALWAYS AS IDENTITY (START WITH 7 INCREMENT BY 3 CACHE 5) "
            " PRIMARY KEY WITH (fillfactor = 80), s serial, b bigserial, t text COLLATE \"C\" NOT NULL DEFAULT 'a''b', "
            " g int GENERATED ALWAYS AS (id * 2) STORED, n numeric(12,2) DEFAULT 0, ts timestamp(3) with time zone, "
            " arr varchar(10)[], \"Mixed Col\" int GENERATED BY DEFAULT AS IDENTITY, "
            " CONSTRAINT uq_t UNIQUE (t, n) INCLUDE (ts), CONSTRAINT ck_n CHECK (n >= 0)) WITH (fillfactor = 70, autovacuum_enabled = off)",
            "ALTER TABLE S.\"Odd \"\"Table\"\".x\" ADD CONSTRAINT ck_nv CHECK (g > 0) NOT VALID",
            "COMMENT ON TABLE S.\"Odd \"\"Table\"\".x\" IS '表の''注釈'",
            "COMMENT ON COLUMN S.\"Odd \"\"Table\"\".x\".t IS 'column t'",
            "COMMENT ON CONSTRAINT uq_t ON S.\"Odd \"\"Table\"\".x\" IS 'unique'",
            "COMMENT ON INDEX S.uq_t IS 'its index'",
            "CREATE INDEX ix_odd ON S.\"Odd \"\"Table\"\".x\" (lower(t) DESC)",
            "CREATE INDEX ix_odd_partial ON S.\"Odd \"\"Table\"\".x\" (n) WHERE n > 0",
            "CLUSTER S.\"Odd \"\"Table\"\".x\" USING ix_odd",
            "COMMENT ON INDEX S.ix_odd IS 'clustered'",
            "CREATE TRIGGER trg_odd BEFORE INSERT ON S.\"Odd \"\"Table\"\".x\" FOR EACH ROW EXECUTE FUNCTION S.tf('x')",
            "COMMENT ON TRIGGER trg_odd ON S.\"Odd \"\"Table\"\".x\" IS 'trigger'",
            "CREATE TRIGGER trg_off AFTER UPDATE ON S.\"Odd \"\"Table\"\".x\" FOR EACH ROW EXECUTE FUNCTION S.tf()",
            "ALTER TABLE S.\"Odd \"\"Table\"\".x\" DISABLE TRIGGER trg_off",
            // a sequence owned by another table's column, a serial of a smaller type
            "CREATE TABLE S.owner (id smallserial, k int)",
            "CREATE SEQUENCE S.owned_by_k AS integer INCREMENT -2 MINVALUE -1000 MAXVALUE -1 START -5 CACHE 10 CYCLE OWNED BY S.owner.k",
            // inheritance from two parents, a child with a column of its own and a NO INHERIT check
            "CREATE TABLE S.pa (a int NOT NULL, b text)",
            "CREATE TABLE S.pb (c int CHECK (c > 0))",
            "CREATE TABLE S.child (d int, CONSTRAINT ck_child CHECK (d <> 0) NO INHERIT) INHERITS (S.pa, S.pb)",
            // partitions: range with a key and an index, a default partition, a sub-partitioned one
            "CREATE TABLE S.part (id int, k int, v text, PRIMARY KEY (id, k)) PARTITION BY RANGE (id)",
            "CREATE INDEX ix_part_v ON S.part (v)",
            "CREATE TABLE S.part_1 PARTITION OF S.part FOR VALUES FROM (0) TO (100)",
            "CREATE TABLE S.part_d PARTITION OF S.part DEFAULT",
            "CREATE TABLE S.part_2 PARTITION OF S.part FOR VALUES FROM (100) TO (200) PARTITION BY LIST (k)",
            "CREATE TABLE S.part_2a PARTITION OF S.part_2 FOR VALUES IN (1, 2)",
            "CREATE TRIGGER ptrig AFTER INSERT ON S.part FOR EACH ROW EXECUTE FUNCTION S.tf('p')",
            "CREATE UNLOGGED TABLE S.unlogged (a int)",
            "CREATE TABLE S.\"空の表\" ()",
            "CREATE TABLE S.dropped_col (a int, b int, c int)",
            "ALTER TABLE S.dropped_col DROP COLUMN b",
            // sequences with options other than the defaults
            "CREATE SEQUENCE S.seq_plain",
            "CREATE SEQUENCE S.\"Seq \"\"Odd\"\".x\" AS smallint INCREMENT 5 MINVALUE 10 MAXVALUE 3000 START 20 CACHE 3",
            "CREATE SEQUENCE S.seq_used START 42",
            "SELECT nextval('" + QuoteIdentifier(schema(), true).replace("'", "''") + ".seq_used')",
            "CREATE SEQUENCE S.seq_cycle INCREMENT -1 CYCLE NO MINVALUE NO MAXVALUE",
            // the same names in the second schema
            "CREATE TABLE S2.owner (id serial PRIMARY KEY, note text)",
            "CREATE TABLE S2.part (id int)",
            "CREATE SEQUENCE S2.seq_plain MAXVALUE 99",
            // settings made by ALTER, which the tables' trailers write: column statistics,
            // options, storage and compression, an inherited column's own default, replica
            // identity, row security, the TOAST table's options, an index's statistics
            "ALTER TABLE S.\"Odd \"\"Table\"\".x\" ALTER COLUMN n SET STATISTICS 300",
            "ALTER TABLE S.\"Odd \"\"Table\"\".x\" ALTER COLUMN t SET (n_distinct = -0.5)",
            "ALTER TABLE S2.owner ALTER COLUMN note SET STORAGE EXTERNAL",
            "ALTER TABLE S2.owner ALTER COLUMN note SET COMPRESSION pglz",
            "ALTER TABLE S2.owner SET (toast.autovacuum_enabled = false)",
            "ALTER TABLE S2.owner REPLICA IDENTITY USING INDEX owner_pkey",
            "ALTER TABLE S.child ALTER COLUMN b SET DEFAULT 'own'",
            "ALTER TABLE S.unlogged REPLICA IDENTITY FULL",
            "ALTER TABLE S.pa ENABLE ROW LEVEL SECURITY",
            "ALTER TABLE S.pa FORCE ROW LEVEL SECURITY",
            "ALTER INDEX S.ix_odd ALTER COLUMN 1 SET STATISTICS 200",
        };
        ExecFixtures(sql);
    }

private:
    QString FSecond;
};

TEST_F(CatalogBatchTest, AwkwardFixturesScriptTheSameInBatch)
{
    MakeFixtures();
    const QList<TItem> items = CatalogItems(conn(), {schema(), Second()});
    int kinds[3] = {0, 0, 0};
    for (const TItem &i : items)
        ++kinds[i.Code == 46 ? 0 : i.Code == 66 ? 1 : 2];
    EXPECT_GE(kinds[0], 20); // the fixtures' indexes, those of keys and exclusions, and partitions'
    EXPECT_GE(kinds[1], 14);
    EXPECT_GE(kinds[2], 12); // the partitions' clones of ptrig come with it, not on their own
    ExpectSameScripts(Conn, items);
}

// The block reads give the facts the one-object reads give, field by field (also those a
// script does not write, such as the loaded definition).
TEST_F(CatalogBatchTest, BlockReadsGiveTheOneObjectFacts)
{
    MakeFixtures();
    const QList<TItem> items = CatalogItems(conn(), {schema(), Second()});
    QList<TScriptBatchItem> ix, con, trg;
    for (const TItem &i : items)
        (i.Code == 46 ? ix : i.Code == 66 ? con : trg) << TScriptBatchItem{i.Schema, i.Table, i.Name};
    const QHash<QString, TIndexDef> ixDefs = LoadIndexDefBlock(Conn, ix);
    const QHash<QString, TConstraintDef> conDefs = LoadConstraintDefBlock(Conn, con);
    const QHash<QString, TTriggerDef> trgDefs = LoadTriggerDefBlock(Conn, trg);
    EXPECT_EQ(ixDefs.size(), ix.size());
    EXPECT_EQ(conDefs.size(), con.size());
    EXPECT_EQ(trgDefs.size(), trg.size());
    for (const TScriptBatchItem &i : ix) {
        SCOPED_TRACE((i.Schema + "." + i.ObjectName).toStdString());
        TIndexDef one;
        ASSERT_TRUE(LoadIndexDef(Conn, i.Schema, i.ObjectName, one));
        EXPECT_TRUE(ixDefs.value(TScriptBatch::Key(i.Schema, i.TableName, i.ObjectName)) == one);
    }
    for (const TScriptBatchItem &i : con) {
        SCOPED_TRACE((i.Schema + "." + i.TableName + "." + i.ObjectName).toStdString());
        TConstraintDef one;
        ASSERT_TRUE(LoadConstraintDef(Conn, i.Schema, i.TableName, i.ObjectName, one));
        EXPECT_TRUE(conDefs.value(TScriptBatch::Key(i.Schema, i.TableName, i.ObjectName)) == one);
    }
    for (const TScriptBatchItem &i : trg) {
        SCOPED_TRACE((i.Schema + "." + i.TableName + "." + i.ObjectName).toStdString());
        TTriggerDef one;
        ASSERT_TRUE(LoadTriggerDef(Conn, i.Schema, i.TableName, i.ObjectName, one));
        EXPECT_TRUE(trgDefs.value(TScriptBatch::Key(i.Schema, i.TableName, i.ObjectName)) == one);
    }
}

// Every object of these kinds in the sample database (at least AtLeast of them) scripts the
// same with the batch as without it.
void ExpectSampleScriptsTheSame(const QList<int> &Kinds, int AtLeast)
{
    const testdb::Params &p = testdb::params();
    auto c = testdb::connect(p.sampleDatabase);
    const QStringList schemas =
        testdb::scalar(c.get(), "SELECT string_agg(nspname, chr(2)) FROM pg_namespace WHERE nspname NOT LIKE 'pg\\_%' "
                                "AND nspname <> 'information_schema'")
            .split(QChar(2), Qt::SkipEmptyParts);
    const QList<TItem> items = CatalogItems(c.get(), schemas, Kinds);
    EXPECT_GE(items.size(), AtLeast);
    TfrmObject *sample = TfrmObject::Create({p.host, p.port, p.sampleDatabase, "public", p.user, p.password});
    ASSERT_NE(sample, nullptr);
    FlushEvents();
    ExpectSameScripts(sample, items);
    delete sample;
    FlushEvents();
}

TEST_F(CatalogBatchTest, SampleDatabaseScriptsTheSameInBatch)
{
    ExpectSampleScriptsTheSame(kIndexKinds, 40);
}

// Objects outside what the batch announced, or gone, and scripts in another order than
// announced: the same outcome as without the batch, every announced object of a kind read in
// one statement whatever the order; the facts end with the batch.
TEST_F(CatalogBatchTest, MissingUnannouncedAndReorderedObjects)
{
    const QString s = QuoteIdentifier(schema(), true);
    exec("CREATE FUNCTION " + s + ".tf() RETURNS trigger LANGUAGE plpgsql AS $f$BEGIN RETURN NULL; END$f$");
    exec("CREATE TABLE " + s + ".big (a int, b text)");
    // More triggers than the reads once took in one statement (1,000).
    const int count = 1005;
    exec(QStringLiteral("DO $$ BEGIN FOR i IN 1..%1 LOOP EXECUTE format('CREATE TRIGGER tr%2 BEFORE UPDATE OF b ON %3.big "
                        "FOR EACH ROW WHEN (new.a > %2) EXECUTE FUNCTION %3.tf(%4, ''x'')', i, i, i); END LOOP; END $$")
             .arg(count)
             .arg(QStringLiteral("%s"), s, QStringLiteral("%L")));
    const QList<TItem> items = CatalogItems(conn(), {schema()});
    ASSERT_EQ(items.size(), count);
    QList<TItem> reversed(items.crbegin(), items.crend());
    const TScripts single = ScriptAll(Conn, items, false, reversed);
    const TScripts batched = ScriptAll(Conn, items, true, reversed);
    EXPECT_EQ(batched.Texts, single.Texts);
    // The triggers with their comments, once, in either order.
    EXPECT_EQ(batched.Statements, 1);
    EXPECT_EQ(ScriptAll(Conn, items, true).Statements, 1);

    // Announced but not there: nothing written, as alone; not announced while a batch lives:
    // read alone, the right text.
    exec("CREATE TABLE " + s + ".other (a int)");
    exec("CREATE TRIGGER lone AFTER INSERT ON " + s + ".other FOR EACH ROW EXECUTE FUNCTION " + s + ".tf('lone')");
    const QList<TItem> odd = {{57, schema(), "big", "no_such"}, {46, schema(), "", "no_such_ix"}, {57, schema(), "other", "lone"}};
    const TScripts alone = ScriptAll(Conn, odd, false);
    {
        const TfrmObject::TScriptLoopScope lookups(Conn);
        TScriptBatch batch(Conn);
        batch.Add(odd[0].Code, odd[0].Schema, odd[0].Name, odd[0].Table);
        batch.Add(odd[1].Code, odd[1].Schema, odd[1].Name, odd[1].Table);
        EXPECT_EQ(TScriptBatch::Of(Conn), &batch);
        for (int i = 0; i < odd.size(); ++i) {
            SCOPED_TRACE(Desc(odd[i]).toStdString());
            TScriptSink sink;
            EXPECT_EQ(Conn->OutputScript(odd[i].Code, odd[i].Schema, odd[i].Name, sink, QString(), QString(), 0, odd[i].Table),
                      alone.Written[i]);
            EXPECT_EQ(sink.Lines(), alone.Texts[i]);
        }
        EXPECT_FALSE(alone.Written[0]);
        EXPECT_TRUE(alone.Written[2]);
        // An inner batch stands in for the outer one while it lives.
        {
            TScriptBatch inner(Conn);
            EXPECT_EQ(TScriptBatch::Of(Conn), &inner);
        }
        EXPECT_EQ(TScriptBatch::Of(Conn), &batch);
    }
    EXPECT_EQ(TScriptBatch::Of(Conn), nullptr);

    // A batch's facts do not outlive it: a trigger dropped afterwards is no longer scripted.
    {
        TScriptBatch batch(Conn);
        batch.Add(57, schema(), "lone", "other");
        TScriptSink sink;
        EXPECT_TRUE(Conn->OutputScript(57, schema(), "lone", sink, QString(), QString(), 0, "other"));
    }
    exec("DROP TRIGGER lone ON " + s + ".other");
    TScriptSink after;
    EXPECT_FALSE(Conn->OutputScript(57, schema(), "lone", after, QString(), QString(), 0, "other"));
}

// Tables and sequences: each script of the batch is the one-object script, with the
// table script's options that change what it reads or writes (indexes, lower-case names).
TEST_F(CatalogBatchTest, TablesAndSequencesScriptTheSameInBatch)
{
    MakeRelationFixtures();
    const QList<TItem> items = CatalogItems(conn(), {schema(), Second()}, kRelationKinds);
    int tables = 0, sequences = 0;
    for (const TItem &i : items)
        ++(i.Code == 45 ? tables : sequences);
    EXPECT_GE(tables, 15);
    EXPECT_GE(sequences, 12); // the fixtures' own, identity and serial ones
    struct TCase {
        bool Index, Lower;
    };
    const TScriptOption saved = TScriptOption::Global();
    const bool savedLower = TkdOption::Global().UseLowerName;
    for (const TCase c : {TCase{false, false}, TCase{true, false}, TCase{true, true}}) {
        SCOPED_TRACE(QStringLiteral("index %1 lower %2").arg(c.Index).arg(c.Lower).toStdString());
        TScriptOption::Global().Index = c.Index;
        TkdOption::Global().UseLowerName = c.Lower;
        ExpectSameScripts(Conn, items);
    }
    TScriptOption::Global() = saved;
    TkdOption::Global().UseLowerName = savedLower;
}

// Tables read ahead of the loop (as the script output reads them while the server works on
// what the objects need) script as the one-object reads do; the loop then reads no table
// again, and the reading ahead took the block's statements, under each path once.
TEST_F(CatalogBatchTest, TablesReadAheadScriptTheSameAndTheLoopReadsThemNoMore)
{
    MakeRelationFixtures();
    const QList<TItem> items = CatalogItems(conn(), {schema(), Second()}, {45});
    ASSERT_GE(items.size(), 15);
    QSet<QString> paths;
    for (const TItem &i : items)
        paths << ScriptDeparsePath(i.Schema, Conn->CurrentSchema());
    const TScriptOption saved = TScriptOption::Global();
    for (const bool index : {false, true}) {
        SCOPED_TRACE(QStringLiteral("index %1").arg(index).toStdString());
        TScriptOption::Global().Index = index;
        const TScripts ahead = ScriptAll(Conn, items, true, {}, {}, true);
        ExpectSameTexts(items, ScriptAll(Conn, items, false), ahead);
        EXPECT_EQ(ahead.AheadStatements, kBlockStatements.value(45) * paths.size());
        EXPECT_LE(ahead.AheadPathSwitches, paths.size() + 1);
        EXPECT_EQ(ahead.Statements, 0);
        EXPECT_LE(ahead.PathSwitches, PathChanges(items, Conn->CurrentSchema()) + 1);
    }
    TScriptOption::Global() = saved;
}

// The block reads give the facts the one-object reads give, field by field (the owner, the
// loaded types and definitions, the index parts).
TEST_F(CatalogBatchTest, TableAndSequenceBlocksGiveTheOneObjectFacts)
{
    MakeRelationFixtures();
    const QList<TItem> items = CatalogItems(conn(), {schema(), Second()}, kRelationKinds);
    QList<TScriptBatchItem> tables, sequences;
    for (const TItem &i : items)
        (i.Code == 45 ? tables : sequences) << TScriptBatchItem{i.Schema, QString(), i.Name};
    const QHash<QString, TTableDef> tableDefs = LoadTableDefBlock(Conn, tables);
    const QHash<QString, TSequenceDef> sequenceDefs = LoadSequenceDefBlock(Conn, sequences);
    EXPECT_EQ(tableDefs.size(), tables.size());
    EXPECT_EQ(sequenceDefs.size(), sequences.size());
    int withIndexes = 0, withSequences = 0, withParents = 0;
    for (const TScriptBatchItem &i : tables) {
        SCOPED_TRACE((i.Schema + "." + i.ObjectName).toStdString());
        TTableDef one;
        ASSERT_TRUE(LoadTableDef(Conn, i.Schema, i.ObjectName, one));
        const TTableDef block = tableDefs.value(TScriptBatch::Key(i.Schema, QString(), i.ObjectName));
        EXPECT_TRUE(block == one);
        EXPECT_EQ(block.Columns, one.Columns);
        EXPECT_EQ(block.Indexes, one.Indexes);
        withIndexes += !one.Indexes.isEmpty();
        withSequences += !one.Sequences.isEmpty();
        withParents += !one.Parents.isEmpty() || !one.PartitionOf.isEmpty();
    }
    // The fixtures reach the facts that are handed out by table OID.
    EXPECT_GE(withIndexes, 2);
    EXPECT_GE(withSequences, 3);
    EXPECT_GE(withParents, 5);
    for (const TScriptBatchItem &i : sequences) {
        SCOPED_TRACE((i.Schema + "." + i.ObjectName).toStdString());
        TSequenceDef one;
        ASSERT_TRUE(LoadSequenceDef(Conn, i.Schema, i.ObjectName, one));
        EXPECT_TRUE(sequenceDefs.value(TScriptBatch::Key(i.Schema, QString(), i.ObjectName)) == one);
    }
}

// The tables' facts that come packed into JSON (a column's comment and default, a
// constraint's and an index's comment, a check's text) read as the text the server holds,
// whatever the connection's client encoding: the UTF-8 of the database in UTF8, bytes of
// EUC_JP or Shift_JIS otherwise (the block read and the one-object read alike), and the same
// script either way.
TEST_F(CatalogBatchTest, TableFactsOfJapaneseTextInEveryClientEncoding)
{
    const QString comment = QStringLiteral("列の説明「表①」"), value = QStringLiteral("既定値ソ"),
                  check = QStringLiteral("検査"), index = QStringLiteral("索引の説明");
    ExecFixtures({"CREATE TABLE S.\"和表\" (id int PRIMARY KEY, \"名前\" text DEFAULT '" + value
                      + "' CHECK (\"名前\" <> '" + check + "'))",
                  "COMMENT ON COLUMN S.\"和表\".\"名前\" IS '" + comment + "'",
                  "COMMENT ON CONSTRAINT \"和表_pkey\" ON S.\"和表\" IS '" + comment + "'",
                  "CREATE INDEX \"和表_名前\" ON S.\"和表\" (\"名前\")",
                  "COMMENT ON INDEX S.\"和表_名前\" IS '" + index + "'"});
    const QList<TScriptBatchItem> tables = {TScriptBatchItem{schema(), QString(), QStringLiteral("和表")}};
    QStringList scripts;
    for (const char *encoding : {"UTF8", "EUC_JP", "SJIS"}) {
        SCOPED_TRACE(encoding);
        Conn->dbsMain()->execute(QStringLiteral("SET client_encoding TO '%1'").arg(QLatin1String(encoding)));
        ASSERT_EQ(Conn->dbsMain()->clientEncoding(), QLatin1String(encoding));
        TTableDef one;
        ASSERT_TRUE(LoadTableDef(Conn, schema(), QStringLiteral("和表"), one));
        const TTableDef block = LoadTableDefBlock(Conn, tables).value(TScriptBatch::Key(schema(), QString(), QStringLiteral("和表")));
        for (const TTableDef &d : {one, block}) {
            ASSERT_EQ(d.Columns.size(), 2);
            EXPECT_EQ(d.Columns[1].Name, QStringLiteral("名前"));
            EXPECT_EQ(d.Columns[1].Comment, comment);
            EXPECT_EQ(d.Columns[1].Default, "'" + value + "'::text");
            ASSERT_EQ(d.Constraints.size(), 2);
            EXPECT_EQ(d.Constraints[0].Comment, comment);
            EXPECT_TRUE(d.Constraints[1].Definition.contains(check)) << d.Constraints[1].Definition.toStdString();
            ASSERT_EQ(d.Indexes.size(), 1);
            EXPECT_EQ(d.Indexes[0].Name, QStringLiteral("和表_名前"));
            EXPECT_EQ(d.Indexes[0].Comment, index);
        }
        EXPECT_TRUE(block == one);
        TTableTextOptions opt(Conn->NameLength());
        opt.WithIndexes = true;
        scripts << TableCreateLines(block, opt).join(u'\n');
    }
    EXPECT_EQ(scripts.value(1), scripts.value(0));
    EXPECT_EQ(scripts.value(2), scripts.value(0));
    EXPECT_TRUE(scripts.value(0).contains(comment));
}

TEST_F(CatalogBatchTest, SampleTablesAndSequencesScriptTheSameInBatch)
{
    const TScriptOption saved = TScriptOption::Global();
    TScriptOption::Global().Index = true;
    ExpectSampleScriptsTheSame(kRelationKinds, 20);
    TScriptOption::Global() = saved;
}

// A table or sequence dropped after the loop announced it is not scripted, as without the
// batch; one dropped after its block was read is scripted from the block, and the block of
// the next loop no longer holds it. Each case: what was announced, what is dropped, and when.
TEST_F(CatalogBatchTest, RelationsDroppedWhileTheLoopRuns)
{
    const QString s = QuoteIdentifier(schema(), true);
    exec("CREATE TABLE " + s + ".keep (id serial PRIMARY KEY, v text)");
    exec("CREATE INDEX keep_v ON " + s + ".keep (v)");
    exec("CREATE SEQUENCE " + s + ".keep_seq START 3");
    struct TCase {
        int Code;
        QString Name, Create, Drop;
    };
    const QList<TCase> cases = {
        {45, "gone", "CREATE TABLE S.gone (a int PRIMARY KEY, b text)", "DROP TABLE S.gone"},
        {58, "gone_seq", "CREATE SEQUENCE S.gone_seq INCREMENT 7", "DROP SEQUENCE S.gone_seq"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        const auto keep = [](int code) { return code == 45 ? QStringLiteral("keep") : QStringLiteral("keep_seq"); };
        const int other = c.Code == 45 ? 58 : 45;
        const QList<TItem> items = {{c.Code, schema(), "", keep(c.Code)}, {c.Code, schema(), "", c.Name},
                                    {other, schema(), "", keep(other)}};
        const QString create = QString(c.Create).replace("S.", s + ".");
        const QString drop = QString(c.Drop).replace("S.", s + ".");
        exec(create);
        const TScripts before = ScriptAll(Conn, items, false);
        ASSERT_TRUE(before.Written[1]);
        // Dropped between the announcement and the block read: the block does not return it,
        // the one-object read finds nothing, the others come from the block.
        {
            const TfrmObject::TScriptLoopScope lookups(Conn);
            TScriptBatch batch(Conn);
            for (const TItem &i : items)
                batch.Add(i.Code, i.Schema, i.Name, i.Table);
            exec(drop);
            for (int i = 0; i < items.size(); ++i) {
                TScriptSink sink;
                EXPECT_EQ(Conn->OutputScript(items[i].Code, schema(), items[i].Name, sink), i != 1);
                if (i != 1) {
                    EXPECT_EQ(sink.Lines(), before.Texts[i]);
                }
            }
        }
        // Dropped after its block was read: the loop writes what it read.
        exec(create);
        const TScripts again = ScriptAll(Conn, items, false);
        {
            const TfrmObject::TScriptLoopScope lookups(Conn);
            TScriptBatch batch(Conn);
            for (const TItem &i : items)
                batch.Add(i.Code, i.Schema, i.Name, i.Table);
            TScriptSink first;
            EXPECT_TRUE(Conn->OutputScript(items[0].Code, schema(), items[0].Name, first));
            exec(drop);
            TScriptSink sink;
            EXPECT_TRUE(Conn->OutputScript(c.Code, schema(), c.Name, sink));
            EXPECT_EQ(sink.Lines(), again.Texts[1]);
        }
        TScriptSink after;
        EXPECT_FALSE(Conn->OutputScript(c.Code, schema(), c.Name, after));
    }
}

// A block read the server refuses leaves each sequence of the block to the one-object read:
// the readable ones are scripted as alone, the refused one is not, as alone. A sequence
// without SELECT is read without its position now, so the refusal is a sequence whose SELECT
// was granted in a schema the session may not use: it has handed out nothing, so its start
// is read from the relation itself, which needs the schema.
TEST_F(CatalogBatchTest, RefusedBlockReadFallsBackToOneObjectReads)
{
    const QString s = QuoteIdentifier(schema(), true);
    const QString s2 = QuoteIdentifier(Second(), true);
    exec("CREATE SEQUENCE " + s + ".open_a START 5");
    exec("CREATE SEQUENCE " + s2 + ".refused INCREMENT 3");
    exec("CREATE SEQUENCE " + s + ".open_b AS integer CYCLE");
    const QList<TItem> items = {{58, schema(), "", "open_a"}, {58, Second(), "", "refused"}, {58, schema(), "", "open_b"}};
    const auto [alone, batched] = ScriptedByAReader(
        Conn, [this](const QString &q) { exec(q); }, schema(),
        {"GRANT SELECT ON SEQUENCE " + s + ".open_a, " + s2 + ".refused, " + s + ".open_b"}, items);
    EXPECT_EQ(alone.Written, (QList<bool>{true, false, true}));
    EXPECT_EQ(batched.Written, alone.Written);
    EXPECT_EQ(batched.Texts, alone.Texts);
    // The refused block, then each sequence alone.
    EXPECT_GE(batched.Statements, items.size());
}

// A sequence the session may not read is scripted from the catalog, alone and in a block
// alike: its definition with the catalog's START, without a position it cannot know.
TEST_F(CatalogBatchTest, ASequenceWithoutSelectIsScriptedWithoutItsPosition)
{
    const QString s = QuoteIdentifier(schema(), true);
    exec("CREATE SEQUENCE " + s + ".open_a START 5");
    exec("CREATE SEQUENCE " + s + ".hidden INCREMENT 3 START 40");
    exec("SELECT nextval('" + s + ".hidden')");
    const QList<TItem> items = {{58, schema(), "", "open_a"}, {58, schema(), "", "hidden"}};
    const auto [alone, batched] = ScriptedByAReader(
        Conn, [this](const QString &q) { exec(q); }, schema(), {"GRANT SELECT ON SEQUENCE " + s + ".open_a"}, items);
    EXPECT_EQ(alone.Written, (QList<bool>{true, true}));
    EXPECT_EQ(batched.Written, alone.Written);
    EXPECT_EQ(batched.Texts, alone.Texts);
    ASSERT_EQ(alone.Texts.size(), 2);
    const QString hidden = alone.Texts[1].join(QLatin1Char('\n'));
    EXPECT_TRUE(hidden.contains("INCREMENT 3")) << hidden.toStdString();
    EXPECT_TRUE(hidden.contains("START 40")) << hidden.toStdString(); // the catalog's start
    EXPECT_FALSE(hidden.contains("setval")) << hidden.toStdString();
}

// Types: composite ones (collations, modifiers, arrays, quoted and Japanese names, comments
// on the type and its attributes, USAGE granted with grant option and taken from PUBLIC),
// enum, range (operator class, collation, a multirange in another schema) and shell types, equal names in two schemas, and the sample database's types.
// Each script of the batch is the one-object script, from one block read; the block gives
// the facts the one-object read gives.
TEST_F(CatalogBatchTest, TypesScriptTheSameInBatch)
{
    const QString role = QuoteIdentifier(schema() + " 型の利用者", true);
    exec("DROP ROLE IF EXISTS " + role);
    exec("CREATE ROLE " + role);
    ExecFixtures({
        "CREATE TYPE S.comp AS (a int, \"Odd Col\" text COLLATE \"C\", n numeric(10,2), v varchar(20), arr int[], "
        " t timestamp(3) with time zone)",
        "COMMENT ON TYPE S.comp IS 'it''s a type'",
        "COMMENT ON COLUMN S.comp.\"Odd Col\" IS '列の説明'",
        "REVOKE USAGE ON TYPE S.comp FROM PUBLIC",
        "GRANT USAGE ON TYPE S.comp TO " + role + " WITH GRANT OPTION",
        "CREATE TYPE S.mood AS ENUM ('sad', 'ok', '日本語''s')",
        "COMMENT ON TYPE S.mood IS 'enum'",
        "GRANT USAGE ON TYPE S.mood TO " + role,
        "CREATE TYPE S.fr AS RANGE (subtype = float8, subtype_diff = float8mi)",
        "CREATE TYPE S.textr AS RANGE (subtype = text, subtype_opclass = text_pattern_ops, collation = \"C\", "
        " multirange_type_name = S2.textr_many)",
        "CREATE TYPE S.shelly",
        "CREATE TYPE S.\"型 名\" AS (\"列\" int)",
        "CREATE TYPE S2.comp AS (x bigint)",
        "CREATE TYPE S2.mood AS ENUM ('a')",
    });
    const QList<TItem> items = CatalogItems(conn(), {schema(), Second()}, {55});
    EXPECT_GE(items.size(), 7);
    ExpectSameScripts(Conn, items);

    QList<TTypeDef> alone;
    for (const TItem &i : items) {
        TTypeDef one;
        EXPECT_FALSE(BatchedTypeDef(Conn, i.Schema, i.Name, one)); // no batch
        EXPECT_TRUE(LoadTypeDef(Conn, i.Schema, i.Name, one));
        alone << one;
    }
    TScriptBatch batch(Conn);
    for (const TItem &i : items)
        batch.Add(55, i.Schema, i.Name, QString());
    int withGrants = 0, withComments = 0;
    for (int k = 0; k < items.size(); ++k) {
        const TItem &i = items[k];
        SCOPED_TRACE(Desc(i).toStdString());
        const TTypeDef &one = alone[k];
        TTypeDef block;
        ASSERT_TRUE(BatchedTypeDef(Conn, i.Schema, i.Name, block));
        EXPECT_EQ(block.Oid, one.Oid);
        EXPECT_EQ(block.TypType, one.TypType);
        EXPECT_EQ(block.Comment, one.Comment);
        EXPECT_EQ(block.HasComment, one.HasComment);
        EXPECT_EQ(block.AttributeComments, one.AttributeComments);
        EXPECT_EQ(block.Owner, one.Owner);
        EXPECT_EQ(block.HasAcl, one.HasAcl);
        ASSERT_EQ(block.UsageGrants.size(), one.UsageGrants.size());
        for (int g = 0; g < one.UsageGrants.size(); ++g) {
            EXPECT_EQ(block.UsageGrants[g].Grantee, one.UsageGrants[g].Grantee);
            EXPECT_EQ(block.UsageGrants[g].Grantable, one.UsageGrants[g].Grantable);
        }
        withGrants += !one.UsageGrants.isEmpty();
        withComments += !one.AttributeComments.isEmpty();
    }
    EXPECT_GE(withGrants, 2);
    EXPECT_GE(withComments, 1);
    exec("DROP OWNED BY " + role);
    exec("DROP ROLE " + role);
}

TEST_F(CatalogBatchTest, SampleTypesScriptTheSameInBatch)
{
    ExpectSampleScriptsTheSame({55}, 1);
}

} // namespace

namespace {

// Functions (overloads, every argument mode, defaults, user types, quoted names, comments,
// settings), procedures, aggregates of each form, views (column comments and defaults,
// options, time and interval types), and rules (conditions, several actions, every enabled
// state, comments, a rule on a view), with equal names in two schemas.
class SourceBatchTest : public CatalogBatchTest
{
protected:
    void MakeSourceFixtures()
    {
        ExecFixtures({
            "CREATE TYPE S.pair AS (a int, b text)",
            "CREATE DOMAIN S2.pos AS integer CHECK (VALUE > 0)",
            "CREATE TABLE S.t (id int PRIMARY KEY, v text, at timestamp(3), span interval day to second(2))",
            "CREATE FUNCTION S.f(a integer) RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT a'",
            "CREATE FUNCTION S.f(a text, b text DEFAULT 'x''y') RETURNS text LANGUAGE sql AS 'SELECT a || b'",
            "COMMENT ON FUNCTION S.f(text, text) IS '関数の''注釈'",
            "CREATE FUNCTION S.\"Odd \"\"Fn\"\".x\"(a integer, OUT b integer, INOUT c text) LANGUAGE sql AS 'SELECT a, c'",
            "CREATE FUNCTION S.vf(VARIADIC a integer[]) RETURNS integer LANGUAGE sql AS 'SELECT a[1]'",
            "CREATE FUNCTION S.tf(a S.pair, b S2.pos, c S.pair[]) RETURNS TABLE (x integer, y text) LANGUAGE sql "
            " STABLE STRICT SECURITY DEFINER COST 5 SET search_path = pg_catalog AS 'SELECT (a).a, (a).b'",
            "CREATE FUNCTION S.atomic(a integer) RETURNS integer LANGUAGE sql BEGIN ATOMIC SELECT a + 1; END",
            "CREATE FUNCTION S.plpg() RETURNS trigger LANGUAGE plpgsql AS $f$BEGIN RETURN NEW; END$f$",
            "CREATE PROCEDURE S.p(IN x integer, INOUT y integer) LANGUAGE sql AS 'SELECT x'",
            "COMMENT ON PROCEDURE S.p(integer, integer) IS 'procedure'",
            "CREATE FUNCTION S.step(s bigint, v integer) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT AS 'SELECT s + v'",
            "CREATE FUNCTION S.inv(s bigint, v integer) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT AS 'SELECT s - v'",
            "CREATE FUNCTION S.fin(s bigint) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT s::text'",
            "CREATE AGGREGATE S.total(integer) (SFUNC = S.step, STYPE = bigint, INITCOND = '0', FINALFUNC = S.fin, "
            " FINALFUNC_MODIFY = SHAREABLE, PARALLEL = SAFE, MSFUNC = S.step, MINVFUNC = S.inv, MSTYPE = bigint, "
            " MINITCOND = '0', MFINALFUNC = S.fin)",
            "COMMENT ON AGGREGATE S.total(integer) IS 'aggregate'",
            "CREATE AGGREGATE S.biggest(integer) (SFUNC = int4larger, STYPE = integer, SORTOP = >)",
            "CREATE AGGREGATE S.pct(double precision ORDER BY anyelement) (SFUNC = ordered_set_transition, "
            " STYPE = internal, FINALFUNC = percentile_disc_final, FINALFUNC_EXTRA)",
            "CREATE TYPE S.span AS RANGE (subtype = integer)",
            "CREATE FUNCTION S2.f(a integer) RETURNS integer LANGUAGE sql AS 'SELECT a * 2'",
            // views
            "CREATE VIEW S.v WITH (security_barrier = true) AS SELECT id, v, at, span, id::numeric(10,2) AS n, "
            " ARRAY[v]::varchar(20)[] AS arr FROM S.t WHERE id > 0 WITH CASCADED CHECK OPTION",
            "COMMENT ON VIEW S.v IS 'ビュー'",
            "COMMENT ON COLUMN S.v.v IS 'column v'",
            "ALTER VIEW S.v ALTER COLUMN v SET DEFAULT 'none'",
            "CREATE VIEW S.\"Odd \"\"View\"\".x\" AS SELECT 1 AS \"One Col\"",
            "CREATE VIEW S2.v AS SELECT 2 AS id",
            // rules
            "CREATE TABLE S.log (id int, note text)",
            "CREATE RULE r_where AS ON INSERT TO S.t WHERE new.id < 0 DO INSTEAD NOTHING",
            "CREATE RULE r_also AS ON UPDATE TO S.t DO ALSO (INSERT INTO S.log VALUES (new.id, 'u'); "
            " UPDATE S.log SET note = 'x' WHERE id = old.id)",
            "CREATE RULE r_off AS ON DELETE TO S.t DO INSTEAD NOTHING",
            "ALTER TABLE S.t DISABLE RULE r_off",
            "COMMENT ON RULE r_off ON S.t IS 'off'",
            "CREATE RULE \"R Replica\" AS ON INSERT TO S.t WHERE new.id > 1000 DO INSTEAD NOTHING",
            "ALTER TABLE S.t ENABLE REPLICA RULE \"R Replica\"",
            "CREATE RULE r_always AS ON DELETE TO S.log DO ALSO NOTHING",
            "ALTER TABLE S.log ENABLE ALWAYS RULE r_always",
            "CREATE RULE r_view AS ON INSERT TO S.v DO INSTEAD INSERT INTO S.t (id, v) VALUES (new.id, new.v)",
            "CREATE TABLE S2.t (id int)",
            "CREATE RULE r_where AS ON INSERT TO S2.t DO INSTEAD NOTHING",
        });
    }
};

// Each script of the batch is the one-object script, for both settings of the names option
// (it quotes the names of the trailer's statements), each kind in one statement per block.
TEST_F(SourceBatchTest, FunctionsViewsAndRulesScriptTheSameInBatch)
{
    MakeSourceFixtures();
    const QList<TItem> items = CatalogItems(conn(), {schema(), Second()}, kSourceKinds);
    QHash<int, int> count;
    for (const TItem &i : items)
        ++count[i.Code];
    EXPECT_EQ(count.value(52), 14); // the functions, the aggregates, the second schema's f
    EXPECT_EQ(count.value(51), 1);
    EXPECT_EQ(count.value(47), 3);
    EXPECT_EQ(count.value(127), 7);
    const bool savedLower = TkdOption::Global().UseLowerName;
    for (bool lower : {false, true}) {
        SCOPED_TRACE(lower ? "names quoted" : "names as they are");
        TkdOption::Global().UseLowerName = lower;
        ExpectSameScripts(Conn, items);
    }
    TkdOption::Global().UseLowerName = savedLower;
}

// The block reads give the facts the one-object reads give, field by field (the routine's
// argument list, which no script writes, among them); a function announced without its OID,
// or under another one, is left to the one-object read.
TEST_F(SourceBatchTest, BlockReadsGiveTheOneObjectFacts)
{
    MakeSourceFixtures();
    const QList<TItem> items = CatalogItems(conn(), {schema(), Second()}, kSourceKinds);
    TScriptBatch batch(Conn);
    for (const TItem &i : items)
        batch.Add(i.Code, i.Schema, i.Name, i.Table, i.Oid);
    QList<TScriptBatchItem> rules;
    for (const TItem &i : items)
        if (i.Code == 127)
            rules << TScriptBatchItem{i.Schema, i.Table, i.Name};
    const QHash<QString, TRuleDef> ruleDefs = LoadRuleDefBlock(Conn, rules);
    EXPECT_EQ(ruleDefs.size(), rules.size());
    int withArguments = 0, aggregates = 0;
    for (const TItem &i : items) {
        SCOPED_TRACE(Desc(i).toStdString());
        if (i.Code == 52 || i.Code == 51) {
            TRoutineDef block;
            ASSERT_TRUE(BatchedRoutineDef(Conn, i.Code, i.Oid, i.Schema, i.Name, block));
            EXPECT_TRUE(block.HasTrailerFacts);
            TRoutineDef one;
            {
                TScriptBatch none(Conn); // an empty batch stands in: the one-object read
                ASSERT_TRUE(LoadRoutineDef(Conn, i.Oid, i.Schema, i.Name, i.Code == 51, one));
            }
            EXPECT_EQ(block.Oid, one.Oid);
            EXPECT_EQ(block.Schema, one.Schema);
            EXPECT_EQ(block.Name, one.Name);
            EXPECT_EQ(block.ProKind, one.ProKind);
            EXPECT_EQ(block.ArgList, one.ArgList);
            EXPECT_EQ(block.Definition, one.Definition);
            EXPECT_EQ(block.QuotedSchema, one.QuotedSchema);
            EXPECT_EQ(block.QuotedName, one.QuotedName);
            EXPECT_EQ(block.PartOf, one.PartOf);
            EXPECT_EQ(block.PartOfType, one.PartOfType);
            withArguments += !one.ArgList.isEmpty();
            aggregates += one.ProKind == u'a';
            // Not announced with that OID: no block fact.
            TRoutineDef other;
            EXPECT_FALSE(BatchedRoutineDef(Conn, i.Code, 1, i.Schema, i.Name, other));
        } else if (i.Code == 47) {
            TViewDef block, one;
            ASSERT_TRUE(BatchedViewDef(Conn, i.Schema, i.Name, block));
            {
                TScriptBatch none(Conn);
                ASSERT_TRUE(LoadViewDef(Conn, i.Schema, i.Name, one));
            }
            EXPECT_TRUE(block.HasTrailerFacts);
            EXPECT_FALSE(one.HasTrailerFacts);
            one.HasTrailerFacts = true;
            one.Owner = block.Owner;
            one.ColumnDefaults = block.ColumnDefaults;
            EXPECT_TRUE(block == one);
            EXPECT_EQ(block.Columns, one.Columns);
            EXPECT_EQ(block.Owner, testdb::params().user);
        } else {
            TRuleDef one;
            {
                TScriptBatch none(Conn);
                ASSERT_TRUE(LoadRuleDef(Conn, i.Schema, i.Table, i.Name, one));
            }
            EXPECT_TRUE(ruleDefs.value(TScriptBatch::Key(i.Schema, i.Table, i.Name)) == one);
        }
    }
    EXPECT_GE(withArguments, 10);
    EXPECT_EQ(aggregates, 3);
    TViewDef view;
    ASSERT_TRUE(BatchedViewDef(Conn, schema(), QStringLiteral("v"), view));
    EXPECT_EQ(view.ColumnDefaults, (QList<QPair<QString, QString>>{{QStringLiteral("v"), QStringLiteral("'none'::text")}}));

    // A function announced without its OID is read alone.
    TScriptBatch withoutOids(Conn);
    for (const TItem &i : items)
        if (i.Code == 52)
            withoutOids.Add(i.Code, i.Schema, i.Name, i.Table);
    const auto f = std::find_if(items.begin(), items.end(), [](const TItem &i) { return i.Code == 52; });
    ASSERT_NE(f, items.end());
    TRoutineDef alone;
    EXPECT_FALSE(BatchedRoutineDef(Conn, 52, f->Oid, f->Schema, f->Name, alone));
}

// The planner's estimate of each kind's block statement, which decides whether the server
// compiles the statement (JIT) before running it: the total cost of EXPLAIN with the block's
// keys or OIDs (an empty list: the estimate of the key list is the same for any list).
double BlockStatementCost(PGconn *c, QString sql)
{
    sql.replace(QStringLiteral(":KEYS"), QStringLiteral("'[]'")).replace(QStringLiteral(":OIDS"), QStringLiteral("'[]'"));
    const QString plan = testdb::scalar(c, QStringLiteral("EXPLAIN (FORMAT JSON) ") + sql);
    const QJsonArray top = QJsonDocument::fromJson(plan.toUtf8()).array();
    return top.at(0).toObject().value(QStringLiteral("Plan")).toObject().value(QStringLiteral("Total Cost")).toDouble(-1);
}

// Each kind's block statement costs the planner about the same when the database holds four
// times the objects (at most four times as much: a catalog hashed once for the whole block may
// still cost more before the planner turns to its index), as it reads by key (names, then
// OIDs, through the catalogs' indexes), never a whole catalog for each row; and it stays below
// the cost at which the server compiles a statement (JIT) before running it. The estimates are
// read in a database of the test's own, whose catalogs only this test changes: in the shared
// test database the tests running beside it make and drop objects between the two analyses
// (one estimate grew fivefold in a suite run). The trigger statement found a partitioned
// table's clones by a scan of pg_trigger in a branch the planner costs for every row: its
// estimate grew with the square of the database's triggers (2.4 million at 2,400 triggers, 36
// million at 9,600), and every block was compiled first (a second for 1,000 triggers that take
// 10 ms to read).
TEST_F(CatalogBatchTest, BlockStatementsCostTheSameInALargerCatalog)
{
    ExecFixtures({
        "CREATE TABLE S.t (id int PRIMARY KEY, v text, CONSTRAINT ck CHECK (id > 0))",
        "CREATE INDEX t_v ON S.t (v)",
        "CREATE SEQUENCE S.q",
        "CREATE VIEW S.w AS SELECT id FROM S.t",
        "CREATE FUNCTION S.f(a int) RETURNS int LANGUAGE sql AS 'SELECT a'",
        "CREATE PROCEDURE S.pr(a int) LANGUAGE sql AS 'SELECT a'",
        "CREATE TYPE S.y AS (x int)",
        "CREATE FUNCTION S.tf() RETURNS trigger LANGUAGE plpgsql AS $f$BEGIN RETURN NEW; END$f$",
        "CREATE TRIGGER g BEFORE INSERT ON S.t FOR EACH ROW EXECUTE FUNCTION S.tf()",
        "CREATE RULE r AS ON DELETE TO S.t DO INSTEAD NOTHING",
        "CREATE TABLE S.p (id int, k int) PARTITION BY RANGE (id)",
        "CREATE TABLE S.p1 PARTITION OF S.p FOR VALUES FROM (0) TO (10)",
        "CREATE TRIGGER pg AFTER INSERT ON S.p FOR EACH ROW EXECUTE FUNCTION S.tf()",
    });
    const QList<int> kinds = {45, 46, 47, 51, 52, 55, 57, 58, 66, 127};
    const QList<TItem> items = CatalogItems(conn(), {schema()}, kinds);
    QStringList statements;
    const TScripts scripts = ScriptAll(Conn, items, true, {}, [&](const QString &sql) {
        if (sql.contains(QStringLiteral(":KEYS")) || sql.contains(QStringLiteral(":OIDS")))
            statements << sql;
    });
    EXPECT_EQ(scripts.Written, QList<bool>(items.size(), true));
    ASSERT_GE(statements.size(), kinds.size());

    // The statements' estimates in a database of the test's own (they read pg_catalog alone).
    const testdb::OwnDatabase own(QStringLiteral("tcost"));
    testdb::ConnPtr c = testdb::connect(own.name());
    ASSERT_EQ(PQstatus(c.get()), CONNECTION_OK);
    testdb::exec(c.get(), QStringLiteral("CREATE SCHEMA s"));
    testdb::exec(c.get(), QStringLiteral("CREATE SCHEMA s2"));
    testdb::exec(c.get(), QStringLiteral("CREATE FUNCTION s.tf() RETURNS trigger LANGUAGE plpgsql AS $f$BEGIN RETURN NEW; END$f$"));
    // Tables with a key, a check, a rule and 24 triggers each: 100, then 400, the catalogs
    // analysed after each step as the server's own analysis would.
    auto grow = [&](int from, int to) {
        testdb::exec(c.get(), QStringLiteral("DO $$BEGIN FOR i IN %1..%2 LOOP"
                                             " EXECUTE format('CREATE TABLE s2.t%s (id int PRIMARY KEY CHECK (id > 0), v int)', i);"
                                             " EXECUTE format('CREATE RULE r%s AS ON DELETE TO s2.t%s DO INSTEAD NOTHING', i, i);"
                                             " FOR j IN 1..24 LOOP EXECUTE format('CREATE TRIGGER g%s BEFORE INSERT ON s2.t%s FOR EACH ROW"
                                             " EXECUTE FUNCTION s.tf()', j, i); END LOOP; END LOOP; END$$")
                                  .arg(from)
                                  .arg(to));
        testdb::exec(c.get(), QStringLiteral("ANALYZE pg_catalog.pg_trigger, pg_catalog.pg_class, pg_catalog.pg_constraint, "
                                             "pg_catalog.pg_rewrite, pg_catalog.pg_index, pg_catalog.pg_attribute, "
                                             "pg_catalog.pg_type, pg_catalog.pg_depend, pg_catalog.pg_inherits"));
        QList<double> costs;
        for (const QString &sql : statements)
            costs << BlockStatementCost(c.get(), sql);
        return costs;
    };
    const QList<double> smaller = grow(1, 100);
    const QList<double> larger = grow(101, 400);
    const double jit = testdb::scalar(c.get(), QStringLiteral("SELECT CASE WHEN current_setting('jit')::bool THEN "
                                                             "current_setting('jit_above_cost')::float8 ELSE 1e300 END"))
                           .toDouble();
    for (int i = 0; i < statements.size(); ++i) {
        SCOPED_TRACE(statements.at(i).left(300).toStdString());
        ASSERT_GT(smaller.at(i), 0);
        // A cost that grows with the square of the catalog grows 16 times here, and the old
        // trigger statement's thousands of times.
        EXPECT_LE(larger.at(i), 4 * smaller.at(i)) << "the estimate grew from " << smaller.at(i) << " to " << larger.at(i);
        EXPECT_LT(larger.at(i), jit);
    }
}

TEST_F(SourceBatchTest, SampleFunctionsViewsAndRulesScriptTheSameInBatch)
{
    ExpectSampleScriptsTheSame(kSourceKinds, 100);
}

} // namespace

// A database of awkward objects scripted through the connection window's script output (the
// object list's 出力 command, one file, privileges in the script), replayed into an empty
// database and compared with `pg_dump --schema-only` WITH owners, privileges and comments.
#include "app/fmain.h"
#include "browser/objcommands.h"
#include "browser/scriptout.h"
#include "browser/fobject.h"
#include "browser/fsoption.h"
#include "browser/objlist.h"
#include "browser/objtree.h"
#include "controls/kdcomctrls.h"
#include "core/kdreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_object.h"
#include "core/kdsub_service.h"
#include "core/kdeditorreg.h"
#include "editors/table_editor.h"
#include "platform/textcodec.h"
#include "main/program_windows.h"
#include "support/modal.h"
#include "support/options_guard.h"
#include "support/qstring_printer.h"
#include "support/roundtrip.h"
#include "support/testdb.h"
#include "support/token_samples.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QItemSelectionModel>
#include <QMap>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <functional>

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

void Flush()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Roles live in the cluster: made once, whoever runs first.
const char *kRoles = R"SQL(
DO $$ BEGIN CREATE ROLE rt_owner; EXCEPTION WHEN OTHERS THEN NULL; END $$;
DO $$ BEGIN CREATE ROLE rt_grantor; EXCEPTION WHEN OTHERS THEN NULL; END $$;
DO $$ BEGIN CREATE ROLE "rt Grantee"; EXCEPTION WHEN OTHERS THEN NULL; END $$;
)SQL";

// Every kind and property the scripts must bring back. The login user is a superuser; the
// objects belong to rt_owner, some grants are made by rt_grantor.
const char *kObjects = R"SQL(
CREATE SCHEMA rt AUTHORIZATION rt_owner;
COMMENT ON SCHEMA rt IS 'スキーマの注釈';
GRANT USAGE ON SCHEMA rt TO "rt Grantee", rt_grantor;

CREATE FUNCTION rt.f8_diff(a double precision, b double precision) RETURNS double precision
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT a - b';
ALTER FUNCTION rt.f8_diff(double precision, double precision) OWNER TO rt_owner;

CREATE TYPE rt.mood AS ENUM ('sad', 'ok');
ALTER TYPE rt.mood OWNER TO rt_owner;
COMMENT ON TYPE rt.mood IS 'enum comment';
REVOKE USAGE ON TYPE rt.mood FROM PUBLIC;
GRANT USAGE ON TYPE rt.mood TO "rt Grantee";
CREATE TYPE rt.pair AS (a integer, b text);
ALTER TYPE rt.pair OWNER TO rt_owner;
COMMENT ON COLUMN rt.pair.a IS 'attribute comment';
CREATE TYPE rt.rowtype AS (id integer, label text);
ALTER TYPE rt.rowtype OWNER TO rt_owner;
CREATE TYPE rt.floatrange AS RANGE (subtype = double precision, subtype_diff = rt.f8_diff,
    multirange_type_name = rt.floatmulti);
ALTER TYPE rt.floatrange OWNER TO rt_owner;
CREATE TYPE rt.textrange AS RANGE (subtype = text, collation = "C");
ALTER TYPE rt.textrange OWNER TO rt_owner;
CREATE TYPE rt.intrange;
CREATE FUNCTION rt.intrange_canon(rt.intrange) RETURNS rt.intrange LANGUAGE internal IMMUTABLE STRICT
    AS 'int4range_canonical';
ALTER FUNCTION rt.intrange_canon(rt.intrange) OWNER TO rt_owner;
COMMENT ON FUNCTION rt.intrange_canon(rt.intrange) IS 'canonical function';
CREATE TYPE rt.intrange AS RANGE (subtype = integer, canonical = rt.intrange_canon);
ALTER TYPE rt.intrange OWNER TO rt_owner;

CREATE UNLOGGED SEQUENCE rt.useq START 5 INCREMENT 2;
ALTER SEQUENCE rt.useq OWNER TO rt_owner;
COMMENT ON SEQUENCE rt.useq IS 'sequence comment';
GRANT USAGE ON SEQUENCE rt.useq TO "rt Grantee";

CREATE FUNCTION rt.add1(i integer) RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT i + 1';
ALTER FUNCTION rt.add1(integer) OWNER TO rt_owner;
COMMENT ON FUNCTION rt.add1(integer) IS 'function comment';
REVOKE ALL ON FUNCTION rt.add1(integer) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION rt.add1(integer) TO rt_grantor WITH GRANT OPTION;
SET ROLE rt_grantor;
GRANT EXECUTE ON FUNCTION rt.add1(integer) TO "rt Grantee";
RESET ROLE;
CREATE PROCEDURE rt.noop(IN x integer) LANGUAGE sql BEGIN ATOMIC SELECT x; END;
ALTER PROCEDURE rt.noop(integer) OWNER TO rt_owner;
COMMENT ON PROCEDURE rt.noop(integer) IS 'procedure comment';
REVOKE ALL ON PROCEDURE rt.noop(integer) FROM PUBLIC;
CREATE FUNCTION rt.agg_inv(s bigint, v integer) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT AS 'SELECT s - v';
CREATE FUNCTION rt.agg_step(s bigint, v integer) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT AS 'SELECT s + v';
CREATE FUNCTION rt.agg_text(s bigint) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT s::text';
CREATE FUNCTION rt.agg_sum(s bigint, t bigint) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT AS 'SELECT s + t';
CREATE AGGREGATE rt.my_sum(integer) (SFUNC = rt.agg_step, STYPE = bigint, INITCOND = '0',
    FINALFUNC = rt.agg_text, FINALFUNC_MODIFY = SHAREABLE, COMBINEFUNC = rt.agg_sum, PARALLEL = SAFE,
    MSFUNC = rt.agg_step, MINVFUNC = rt.agg_inv, MSTYPE = bigint, MINITCOND = '0', MFINALFUNC = rt.agg_text);
ALTER AGGREGATE rt.my_sum(integer) OWNER TO rt_owner;
COMMENT ON AGGREGATE rt.my_sum(integer) IS 'aggregate comment';
REVOKE ALL ON FUNCTION rt.my_sum(integer) FROM PUBLIC;
CREATE AGGREGATE rt.my_max(integer) (SFUNC = int4larger, STYPE = integer, SORTOP = >);
CREATE AGGREGATE rt.my_avg(numeric) (SFUNC = numeric_avg_accum, STYPE = internal, SSPACE = 128,
    FINALFUNC = numeric_avg, COMBINEFUNC = numeric_avg_combine, SERIALFUNC = numeric_avg_serialize,
    DESERIALFUNC = numeric_avg_deserialize, PARALLEL = SAFE);
CREATE AGGREGATE rt.my_pct(double precision ORDER BY anyelement) (SFUNC = ordered_set_transition,
    STYPE = internal, FINALFUNC = percentile_disc_final, FINALFUNC_EXTRA);
CREATE AGGREGATE rt.my_rank(VARIADIC "any" ORDER BY VARIADIC "any") (SFUNC = ordered_set_transition_multi,
    STYPE = internal, FINALFUNC = rank_final, FINALFUNC_EXTRA, HYPOTHETICAL);
CREATE FUNCTION rt.trg_fn() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
ALTER FUNCTION rt.trg_fn() OWNER TO rt_owner;

CREATE TABLE rt.typed OF rt.rowtype (PRIMARY KEY (id));
ALTER TABLE rt.typed OWNER TO rt_owner;
CREATE TABLE rt.parent (id integer NOT NULL, val integer DEFAULT 1, note text);
ALTER TABLE rt.parent OWNER TO rt_owner;
CREATE TABLE rt.child (extra integer) INHERITS (rt.parent);
ALTER TABLE rt.child ALTER COLUMN val SET DEFAULT 2;
ALTER TABLE rt.child OWNER TO rt_owner;
CREATE TABLE rt.main (id integer PRIMARY KEY, code text NOT NULL, "end" date, c text COMPRESSION pglz,
    n integer CONSTRAINT main_n_ck CHECK (n > 0))
    WITH (fillfactor = 70, autovacuum_enabled = false, toast.autovacuum_enabled = false);
ALTER TABLE rt.main ALTER COLUMN n SET STATISTICS 500;
ALTER TABLE rt.main ALTER COLUMN n SET (n_distinct = -0.5);
ALTER TABLE rt.main REPLICA IDENTITY FULL;
CREATE UNIQUE INDEX main_code_ux ON rt.main (code);
COMMENT ON INDEX rt.main_code_ux IS 'index comment';
CREATE INDEX main_expr_ix ON rt.main (lower(code));
ALTER INDEX rt.main_expr_ix ALTER COLUMN 1 SET STATISTICS 300;
ALTER TABLE rt.main CLUSTER ON main_code_ux;
ALTER TABLE rt.main OWNER TO rt_owner;
COMMENT ON TABLE rt.main IS 'table comment';
COMMENT ON COLUMN rt.main.code IS 'column comment';
GRANT SELECT ("end"), UPDATE (c) ON rt.main TO "rt Grantee";
GRANT SELECT ON rt.main TO rt_grantor WITH GRANT OPTION;
SET ROLE rt_grantor;
GRANT SELECT ON rt.main TO "rt Grantee";
RESET ROLE;
CREATE TRIGGER main_trg BEFORE INSERT ON rt.main FOR EACH ROW EXECUTE FUNCTION rt.trg_fn();
COMMENT ON TRIGGER main_trg ON rt.main IS 'trigger comment';
CREATE TABLE rt.ri (id integer NOT NULL, k integer NOT NULL);
CREATE UNIQUE INDEX ri_k_ux ON rt.ri (k);
ALTER TABLE rt.ri REPLICA IDENTITY USING INDEX ri_k_ux;
ALTER TABLE rt.ri OWNER TO rt_owner;

CREATE VIEW rt.v_main AS SELECT id, code, "end" FROM rt.main;
ALTER VIEW rt.v_main ALTER COLUMN code SET DEFAULT 'x';
ALTER VIEW rt.v_main OWNER TO rt_owner;
COMMENT ON VIEW rt.v_main IS 'view comment';
GRANT SELECT (id, "end") ON rt.v_main TO "rt Grantee";

CREATE FUNCTION rt.main_count() RETURNS bigint LANGUAGE sql BEGIN ATOMIC SELECT count(*) FROM rt.main; END;
ALTER FUNCTION rt.main_count() OWNER TO rt_owner;
)SQL";

class ScriptRoundTripTest : public testdb::DatabaseTest
{
protected:
    void SetUp() override
    {
        testdb::DatabaseTest::SetUp();
        RegisterProgramWindows();
        SetLogonProc({}); // no logon dialog at the main window's first paint
        FOldHook = SetMessageBoxHook([this](MessageBoxRequest &r) {
            Boxes << r.text;
            return r.kind == MessageBoxRequest::Kind::Message ? IDOK : IDYES;
        });
        Main = new TfrmMain;
        Main->SetCloseSteps({});
        TkdOption &opt = TkdOption::Global();
        opt.UpdateToCommit = true;
        opt.CharacterSet = u("UTF8");
        opt.UseLowerName = false;
        opt.ShowDDL = false;
        opt.TreeSort = 0;
        opt.Encoding = 2;
        Main->show();
        TkdRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKey(ObjectTreeKey(database()), true)) {
            reg.WriteInteger(u("Disp"), 1); // the login schema only
            reg.CloseKey();
        }
        Flush();
    }
    void TearDown() override
    {
        for (const QString &copy : Copies)
            testdb::dropDatabase(copy);
        Main->SetCloseSteps({});
        Main->close();
        delete Main;
        Flush();
        SetMessageBoxHook(FOldHook);
        TkdOption::Global().UpdateToCommit = false;
        TScriptOption::Global().Reset();
        UnregisterProgramWindows();
        testdb::DatabaseTest::TearDown();
    }
    TfrmObject *Open(const QString &schemaName)
    {
        const testdb::Params &p = testdb::params();
        TfrmObject *f = TfrmObject::Create({p.host, p.port, database(), schemaName, p.user, p.password});
        Flush();
        return f;
    }
    // The first tree node of `image` (below the schema of that name when one is given).
    static QTreeWidgetItem *Node(TfrmObject *f, int image, const QString &schemaName = QString())
    {
        QTreeWidgetItem *found = nullptr;
        std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *i) {
            auto *n = dynamic_cast<TkdTreeNode *>(i);
            if (!found && n && n->Data().toInt() == image
                && (schemaName.isEmpty() || (i->parent() && ObjectTreeNodeName(i->parent()) == schemaName)))
                found = i;
            for (int c = 0; c < i->childCount(); ++c)
                walk(i->child(c));
        };
        walk(f->trvObject->topLevelItem(0));
        return found;
    }
    // Picks the tree node of `image` and selects the rows named (all rows when none).
    static void Pick(TfrmObject *f, int image, const QStringList &names, const QString &schemaName = QString())
    {
        QTreeWidgetItem *node = image == 1 ? f->trvObject->topLevelItem(0) : Node(f, image, schemaName);
        ASSERT_NE(node, nullptr) << image;
        f->trvObject->setCurrentItem(node);
        QTest::qWait(120);
        f->ShowObject(false);
        Flush();
        f->lstObject->clearSelection();
        const TObjectListModel *m = f->lstObject->Model();
        for (int r = 0; r < m->rowCount(); ++r) {
            const bool wanted = names.isEmpty() ? m->Row(r).ImageIndex == image || image == 1
                                                : names.contains(m->Row(r).Caption);
            if (wanted)
                f->lstObject->selectionModel()->select(f->lstObject->model()->index(r, 0),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        f->mnuObjectClick();
    }
    // Selects the rows of one step of an output in steps: all rows but those of the negated
    // images, or those of the image given.
    static void PickStep(TfrmObject *f, const QList<int> &step)
    {
        if (step.first() > 0) {
            Pick(f, step.first(), {});
            return;
        }
        Pick(f, 1, {});
        const TObjectListModel *m = f->lstObject->Model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (step.contains(-m->Row(r).ImageIndex))
                f->lstObject->selectionModel()->select(f->lstObject->model()->index(r, 0),
                                                       QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        f->mnuObjectClick();
    }
    // The script output command into one file, continued; it must report success (or, not
    // `written`, that nothing was written). Returns the closing message (which goes on to name
    // what the output did not write).
    QString Script(TfrmObject *f, const QString &file, bool written = true)
    {
        Boxes.clear();
        OnModalDialog<TfrmScriptOption>([file](TfrmScriptOption *d) {
            d->txtDir->setText(file);
            d->btnOk->click();
        });
        f->Action(u("actScript"))->trigger();
        Flush();
        const QString message = Boxes.value(Boxes.size() - 1);
        EXPECT_TRUE(message.startsWith(written ? u("スクリプトが出力されました。") : u("スクリプトは出力されませんでした。")))
            << message.toStdString();
        return message;
    }
    // The text of the script file once the window that wrote it is closed.
    static QString Written(TfrmObject *f, const QString &file)
    {
        f->close();
        Flush();
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
        return QString::fromUtf8(in.readAll());
    }
    // A new empty database (dropped at the end of the test) into which the script file is run
    // with psql, in schema `schemaName` as the SQL window runs a script in the login schema
    // (the server's texts of view and routine bodies name the schema's own objects without
    // it), after `prelude` (SQL run there first). A statement that fails stops the run and
    // fails the test, unless `errors` is given: then the run goes on and the server's error
    // lines land there.
    QString Replay(const QString &file, const QString &schemaName, const QString &prelude = QString(),
                   QStringList *errors = nullptr)
    {
        return ReplayFiles({file}, schemaName, prelude, errors);
    }
    // The same with several files, run one after another in the order given, each by a psql
    // of its own: in the client encoding `encoding`, or UTF8 for a file that starts with the
    // UTF-8 byte-order mark.
    QString ReplayFiles(const QStringList &files, const QString &schemaName, const QString &prelude = QString(),
                        QStringList *errors = nullptr, const QString &encoding = u("UTF8"))
    {
        const testdb::Params &p = testdb::params();
        const QString copy = testdb::uniqueName(u("rtcopy"));
        {
            testdb::ConnPtr admin = testdb::connect();
            testdb::exec(admin.get(), u("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'").arg(copy));
        }
        Copies << copy;
        if (!prelude.isEmpty()) {
            testdb::ConnPtr c = testdb::connect(copy);
            testdb::exec(c.get(), prelude);
        }
        for (const QString &file : files) {
            QFile in(file);
            const bool marked = in.open(QIODevice::ReadOnly) && in.read(3) == QByteArray("\xEF\xBB\xBF");
            QProcess psql;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(u("PGPASSWORD"), p.password);
            env.insert(u("PGCLIENTENCODING"), marked ? u("UTF8") : encoding);
            env.insert(u("PGOPTIONS"), u("-c search_path=%1,public").arg(QuoteIdentifier(schemaName, true)));
            psql.setProcessEnvironment(env);
            psql.start(u("psql"), {u("-X"), u("-q"), u("-v"), errors ? u("ON_ERROR_STOP=0") : u("ON_ERROR_STOP=1"), u("-h"),
                                   p.host, u("-p"), p.port, u("-U"), p.user, u("-d"), copy, u("-f"), file});
            // A backstop against a psql that never ends: on a loaded machine the file takes minutes.
            if (!psql.waitForFinished(280000))
                ADD_FAILURE() << "psql did not finish";
            const QString stderrText = QString::fromUtf8(psql.readAllStandardError());
            EXPECT_EQ(psql.exitCode(), 0) << file.toStdString() << "\n" << stderrText.toStdString();
            if (errors)
                for (const QString &line : stderrText.split(u'\n'))
                    if (line.contains(u("ERROR:")))
                        *errors << line;
        }
        return copy;
    }
    // Runs the files of the sections' schema (kSectionCases) once each, in order, into an empty
    // database holding the schema (kSectionSchema): errors only of what the output cannot write
    // (ExpectOnlyErrorsOfTheLeftOut), the same dump, rows, next values, rows each role reads and
    // policies as schema ts (ExpectSameSchemaAndRows, `text` saying what ran), and the copied
    // rows are the stored ones: no trigger ran over them. Returns the copy's name.
    QString ReplaySections(const QStringList &files, const QString &text);
    // Runs the written script as Replay does and expects the dump of the schema to read as
    // the original's, which must hold `expected`. Returns the copy's name.
    QString ReplayAlike(const QString &file, const QString &schemaName, const QString &prelude, const QString &expected);
    // The script output of each node of `nodes` (its image and how many rows its list must
    // have, all selected) into `file`, continued; the file's text once the window is closed.
    QString ScriptNodes(TfrmObject *f, const QString &file, const QList<QPair<int, int>> &nodes)
    {
        for (const auto &[image, rows] : nodes) {
            SCOPED_TRACE(image);
            Pick(f, image, {});
            EXPECT_EQ(int(f->lstObject->SelectedRows().size()), rows);
            Script(f, file);
        }
        return Written(f, file);
    }
    // The options of the tests below: one file, continued by each run (not written afresh),
    // the script option Owner 0, no indexes, no rows.
    static void OneFileOptions()
    {
        TScriptOption &so = TScriptOption::Global();
        so.Reset();
        so.OneScript = true;
        so.SameName = false;
        so.Owner = 0;
        so.Index = false;
        so.Insert = false;
    }
    QStringList Boxes;
    QStringList Copies;
    TfrmMain *Main = nullptr;
    MessageBoxHook FOldHook;
};

// The sample's functions of schema sales, scripted from the object list: its range types'
// constructors are listed there but write nothing, not even privileges; the other
// functions come out as before.
TEST_F(ScriptRoundTripTest, RangeConstructorsOfTheSampleAreNeverScriptedOnTheirOwn)
{
    TScriptOption &so = TScriptOption::Global();
    so.Reset();
    so.OneScript = true;
    so.Grant = true;
    so.GrantMode = 0;
    QTemporaryDir tmp;
    const QString file = tmp.path() + u("/functions.sql");
    const testdb::Params &p = testdb::params();
    TfrmObject *f = TfrmObject::Create({p.host, p.port, p.sampleDatabase, u("sales"), p.user, p.password});
    ASSERT_NE(f, nullptr);
    Flush();
    Pick(f, 52, {}, u("sales"));
    QStringList names;
    for (int r = 0; r < f->lstObject->Model()->rowCount(); ++r)
        names << f->lstObject->Model()->Row(r).Caption;
    ASSERT_TRUE(names.contains(u("price_range"))) << "the constructors are listed";
    Script(f, file);
    const QString script = Written(f, file);
    EXPECT_FALSE(script.contains(u("range_constructor"))) << script.toStdString();
    EXPECT_FALSE(script.contains(u("multirange_constructor")));
    EXPECT_FALSE(script.contains(u("sales.price_range(")));
    EXPECT_FALSE(script.contains(u("sales.price_multirange(")));
    EXPECT_TRUE(script.contains(u("CREATE OR REPLACE FUNCTION"))) << "the sample's other functions";
}

// The dump of a schema (rt when none is named) with owners, privileges and comments, without
// session lines.
QString Dump(const QString &database, const QString &schemaName = u("rt"))
{
    return roundtrip::SchemaDump({u("-n"), roundtrip::ExactPattern(schemaName)}, database);
}

QString ScriptRoundTripTest::ReplayAlike(const QString &file, const QString &schemaName, const QString &prelude,
                                         const QString &expected)
{
    const QString copy = Replay(file, schemaName, prelude);
    const QString original = Dump(database(), schemaName);
    EXPECT_TRUE(original.contains(expected)) << original.toStdString();
    EXPECT_EQ(Dump(copy, schemaName), original);
    return copy;
}

TEST_F(ScriptRoundTripTest, EveryObjectScriptedThroughTheListComesBackIdentical)
{
    exec(QString::fromUtf8(kRoles));
    exec(QString::fromUtf8(kObjects));
    TScriptOption &so = TScriptOption::Global();
    so.Reset();
    so.OneScript = true;
    so.SameName = false;
    so.Owner = 0;
    so.Index = false;
    so.Insert = false;
    so.Storage = true;
    so.Grant = true;
    so.GrantMode = 0;
    QTemporaryDir tmp;
    const QString file = tmp.path() + u("/all.sql");
    TfrmObject *f = Open(u("rt"));
    ASSERT_NE(f, nullptr);
    // The list has no schema rows: the schema's own script (the schema editor's) comes first.
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        TScriptSink sink(&out, GetFileEncoding());
        ASSERT_TRUE(f->OutputScript(4, QString(), u("rt"), sink));
    }
    // Every kind at once, the one output that recreates a schema in one run
    // (docs/object-scripts.md): each object after what it stands on.
    Pick(f, 1, {});
    ASSERT_GE(int(f->lstObject->SelectedRows().size()), 30);
    Script(f, file);
    const QString script = Written(f, file);
    SCOPED_TRACE(script.toStdString());
    ReplayAlike(file, u("rt"), QString(), u("CREATE SCHEMA rt"));
}

// Rules in each of the four states (enabled, disabled, ALWAYS, REPLICA) scripted through the
// list's script output and replayed into an empty database keep their states: the script
// writes the state after the CREATE RULE, as it does for triggers. Before, every rule came
// back enabled.
TEST_F(ScriptRoundTripTest, RulesComeBackInTheirEnabledStates)
{
    exec(u("CREATE SCHEMA rs;"
           "CREATE TABLE rs.t (id integer, v text);"
           "CREATE RULE r_origin AS ON INSERT TO rs.t WHERE new.id < 0 DO INSTEAD NOTHING;"
           "CREATE RULE r_disabled AS ON UPDATE TO rs.t DO INSTEAD NOTHING;"
           "ALTER TABLE rs.t DISABLE RULE r_disabled;"
           "COMMENT ON RULE r_disabled ON rs.t IS 'off';"
           "CREATE RULE r_always AS ON DELETE TO rs.t DO ALSO NOTHING;"
           "ALTER TABLE rs.t ENABLE ALWAYS RULE r_always;"
           "CREATE RULE \"R Replica\" AS ON INSERT TO rs.t WHERE new.id > 1000 DO INSTEAD NOTHING;"
           "ALTER TABLE rs.t ENABLE REPLICA RULE \"R Replica\";"));
    OneFileOptions();
    QTemporaryDir tmp;
    // The table, then its rules, each into a file of its own.
    QString script;
    for (int image : {45, 127}) {
        SCOPED_TRACE(image);
        const QString file = tmp.path() + u("/%1.sql").arg(image);
        TfrmObject *f = Open(u("rs"));
        ASSERT_NE(f, nullptr);
        Pick(f, image, {});
        ASSERT_GE(int(f->lstObject->SelectedRows().size()), 1);
        Script(f, file);
        script += Written(f, file) + u("\n");
    }
    EXPECT_TRUE(script.contains(u("DISABLE RULE r_disabled"))) << script.toStdString();

    const QString copy = testdb::uniqueName(u("rulecopy"));
    testdb::ConnPtr admin = testdb::connect();
    testdb::exec(admin.get(), u("CREATE DATABASE %1 TEMPLATE template0").arg(copy));
    const auto drop = qScopeGuard([&] { testdb::dropDatabase(copy); });
    testdb::ConnPtr replay = testdb::connect(copy);
    testdb::exec(replay.get(), u("CREATE SCHEMA rs; SET search_path = rs"));
    testdb::exec(replay.get(), script);
    const QString states = u("SELECT string_agg(r.rulename || '=' || r.ev_enabled::text || '/' || "
                             "coalesce(obj_description(r.oid, 'pg_rewrite'), ''), ', ' ORDER BY r.rulename) "
                             "FROM pg_rewrite r WHERE r.ev_class = 'rs.t'::regclass");
    const QString original = scalar(states);
    EXPECT_EQ(original, u("R Replica=R/, r_always=A/, r_disabled=D/off, r_origin=O/"));
    EXPECT_EQ(testdb::scalar(replay.get(), states), original);
}


// The captions of the list's rows once the node of `image` is picked (nothing selected).
QStringList Captions(TfrmObject *f)
{
    QStringList names;
    for (int r = 0; r < f->lstObject->Model()->rowCount(); ++r)
        names << f->lstObject->Model()->Row(r).Caption;
    names.sort();
    return names;
}

// A partitioned table's row triggers, which the server clones onto every partition (and the
// partitions' partitions), the clones' states set apart from their parents' on some
// partitions. The trigger list shows each trigger of the partitioned table once, no clone;
// the scripts of the function, the tables and the triggers, run into an empty database, give
// the same dump. Before, every clone was listed and scripted as a trigger of its own: the
// replay of the parent's CREATE TRIGGER was refused ("already exists") and the copy held
// independent triggers on the partitions.
TEST_F(ScriptRoundTripTest, PartitionedTablesTriggersComeBackWithTheirClonesStates)
{
    exec(u("CREATE SCHEMA pt;"
           "CREATE FUNCTION pt.note() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$;"
           "CREATE TABLE pt.tp (a integer, b text) PARTITION BY RANGE (a);"
           "CREATE TABLE pt.tp1 PARTITION OF pt.tp FOR VALUES FROM (0) TO (10);"
           "CREATE TABLE pt.tp2 PARTITION OF pt.tp FOR VALUES FROM (10) TO (20) PARTITION BY LIST (b);"
           "CREATE TABLE pt.tp2x PARTITION OF pt.tp2 FOR VALUES IN ('x');"
           "CREATE TABLE pt.tp2y PARTITION OF pt.tp2 FOR VALUES IN ('y');"
           "CREATE TABLE pt.\"tp 3\" PARTITION OF pt.tp FOR VALUES FROM (20) TO (30);"
           "CREATE TRIGGER aft_row AFTER INSERT ON pt.tp FOR EACH ROW EXECUTE FUNCTION pt.note();"
           "ALTER TABLE pt.tp1 DISABLE TRIGGER aft_row;"
           "ALTER TABLE pt.tp2 ENABLE ALWAYS TRIGGER aft_row;"
           "ALTER TABLE pt.tp2y ENABLE REPLICA TRIGGER aft_row;"
           // The partitioned table's own trigger disabled, one clone enabled.
           "CREATE TRIGGER \"Upd Row\" AFTER UPDATE ON pt.tp FOR EACH ROW EXECUTE FUNCTION pt.note();"
           "ALTER TABLE pt.tp DISABLE TRIGGER \"Upd Row\";"
           "ALTER TABLE pt.\"tp 3\" ENABLE TRIGGER \"Upd Row\";"
           // A statement trigger is not cloned.
           "CREATE TRIGGER stmt AFTER DELETE ON pt.tp FOR EACH STATEMENT EXECUTE FUNCTION pt.note();"));
    ASSERT_EQ(scalar(u("SELECT count(*) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                       "WHERE c.relnamespace = 'pt'::regnamespace AND t.tgparentid <> 0")),
              u("10"))
        << "the server cloned the row triggers onto the five partitions";
    OneFileOptions();
    QTemporaryDir tmp;
    const QString file = tmp.path() + u("/pt.sql");
    TfrmObject *f = Open(u("pt"));
    ASSERT_NE(f, nullptr);
    Pick(f, 57, {});
    EXPECT_EQ(Captions(f), (QStringList{u("Upd Row"), u("aft_row"), u("stmt")}));
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty()) {
        Main->resize(1100, 640);
        f->showMaximized();
        Flush();
        EXPECT_TRUE(Main->grab().save(dir + u("/trigger_list_partitioned.png")));
    }
    const QString script = ScriptNodes(f, file, {{52, 1}, {45, 6}, {57, 3}});
    SCOPED_TRACE(script.toStdString());
    EXPECT_EQ(script.count(u("CREATE TRIGGER aft_row")), 1);
    const QString copy = ReplayAlike(file, u("pt"), u("CREATE SCHEMA pt"), u("ENABLE REPLICA TRIGGER aft_row"));
    const QString states = u("SELECT string_agg(c.relname || ':' || t.tgname || '=' || t.tgenabled::text, ', ' "
                             "ORDER BY c.relname, t.tgname) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                             "WHERE c.relnamespace = 'pt'::regnamespace");
    testdb::ConnPtr replayed = testdb::connect(copy);
    EXPECT_EQ(testdb::scalar(replayed.get(), states), scalar(states));
}

// A parent's CHECK ... NOT VALID inherited by two children, one of which has a CHECK of its
// own, and a partitioned table's key and check, which its partition holds as copies. The
// constraint list shows the constraints the tables have of their own only; its script, run
// into an empty database holding the bare tables, gives the same dump. Before, the
// children's and the partition's copies were listed and scripted too: replayed, the server
// merged a child's copy with the parent's and marked it the child's own, and the partition's
// key was refused as a second one.
TEST_F(ScriptRoundTripTest, ConstraintsOnlyInheritedComeWithTheirParentsConstraint)
{
    const QString tables = u("CREATE SCHEMA ic;"
                             "CREATE TABLE ic.par (a integer, b text);"
                             "CREATE TABLE ic.ch1 () INHERITS (ic.par);"
                             "CREATE TABLE ic.ch2 (c integer) INHERITS (ic.par);"
                             "CREATE TABLE ic.tq (a integer NOT NULL) PARTITION BY RANGE (a);"
                             "CREATE TABLE ic.tq1 PARTITION OF ic.tq FOR VALUES FROM (0) TO (10);");
    exec(tables);
    exec(u("ALTER TABLE ic.par ADD CONSTRAINT pc CHECK (a > 0) NOT VALID;"
           "COMMENT ON CONSTRAINT pc ON ic.par IS 'parent check';"
           "ALTER TABLE ic.ch2 ADD CONSTRAINT \"Own\" CHECK (c < 100);"
           "ALTER TABLE ic.tq ADD CONSTRAINT tq_key PRIMARY KEY (a);"
           "ALTER TABLE ic.tq ADD CONSTRAINT tq_check CHECK (a <> 5);"));
    ASSERT_EQ(scalar(u("SELECT count(*) FROM pg_constraint WHERE connamespace = 'ic'::regnamespace AND NOT conislocal")),
              u("4"))
        << "the children's and the partition's copies";
    OneFileOptions();
    QTemporaryDir tmp;
    const QString file = tmp.path() + u("/ic.sql");
    TfrmObject *f = Open(u("ic"));
    ASSERT_NE(f, nullptr);
    Pick(f, 66, {});
    EXPECT_EQ(Captions(f), (QStringList{u("Own"), u("pc"), u("tq_check"), u("tq_key")}));
    const QString script = ScriptNodes(f, file, {{66, 4}});
    SCOPED_TRACE(script.toStdString());
    ReplayAlike(file, u("ic"), tables, u("NOT VALID"));
}

// A table whose CHECK calls a function that takes the table's row type, and one whose CHECK
// calls a function whose body reads the table: neither the table nor the function can stand
// first with the check. The table's script adds such a check on its own after the table; the
// script output of the tables, then of the functions, into one file keeps it at the file's
// end, after the functions, so that the file runs into an empty database and gives the same
// dump. A plain check stays in the CREATE TABLE. Before, the check was written inside CREATE
// TABLE, before the function it calls.
TEST_F(ScriptRoundTripTest, AChecksCallOfARoutineStandingOnItsTableComesAfterTheRoutine)
{
    exec(u("CREATE SCHEMA rc;"
           "CREATE TABLE rc.t (id integer CONSTRAINT t_id CHECK (id > 0), v integer);"
           "CREATE FUNCTION rc.positive(rc.t) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT $1.v > 0';"
           "ALTER TABLE rc.t ADD CONSTRAINT t_positive CHECK (rc.positive(t.*));"
           "COMMENT ON CONSTRAINT t_positive ON rc.t IS 'row check';"
           "CREATE TABLE rc.u (id integer);"
           "CREATE FUNCTION rc.u_count() RETURNS bigint LANGUAGE sql STABLE BEGIN ATOMIC SELECT count(*) FROM rc.u; END;"
           "ALTER TABLE rc.u ADD CONSTRAINT u_small CHECK (rc.u_count() < 1000) NOT VALID;"));
    OneFileOptions();
    TfrmObject *f = Open(u("rc"));
    ASSERT_NE(f, nullptr);
    // The table's own script: the plain check inside CREATE TABLE, the other one after it.
    TScriptSink sink;
    ASSERT_TRUE(f->OutputScript(45, u("rc"), u("t"), sink));
    const QString table = sink.Text();
    const qsizetype createEnd = table.indexOf(u("\r\n;\r\n"));
    EXPECT_TRUE(table.left(createEnd).contains(u("CONSTRAINT t_id"))) << table.toStdString();
    EXPECT_FALSE(table.left(createEnd).contains(u("t_positive"))) << table.toStdString();
    EXPECT_TRUE(table.mid(createEnd).contains(u("ADD CONSTRAINT t_positive CHECK"))) << table.toStdString();

    // The tables, then the functions, each node's objects into the same file.
    QTemporaryDir tmp;
    const QString file = tmp.path() + u("/rc.sql");
    const QString script = ScriptNodes(f, file, {{45, 2}, {52, 2}});
    SCOPED_TRACE(script.toStdString());
    EXPECT_EQ(script.count(u("ADD CONSTRAINT t_positive")), 1);
    EXPECT_EQ(script.count(u("ADD CONSTRAINT u_small")), 1);
    const qsizetype positive = script.indexOf(QRegularExpression(u("FUNCTION (rc\\.)?positive\\(")));
    const qsizetype count = script.indexOf(QRegularExpression(u("FUNCTION (rc\\.)?u_count\\(")));
    EXPECT_LT(script.indexOf(u("CREATE TABLE")), positive);
    EXPECT_LT(positive, script.indexOf(u("ADD CONSTRAINT t_positive")));
    EXPECT_LT(count, script.indexOf(u("ADD CONSTRAINT u_small")));
    ReplayAlike(file, u("rc"), u("CREATE SCHEMA rc"), u("t_positive"));
}

// Functions and a procedure whose bodies name a table that is no longer there: their scripts
// switch the server's body check off around their creation and back on after it, so that
// they come back as the server holds them. Before, the replay was refused with 'relation
// "fb.tt" does not exist'.
TEST_F(ScriptRoundTripTest, RoutinesWhoseBodiesNameADroppedTableComeBack)
{
    exec(u("CREATE SCHEMA fb;"
           "CREATE TABLE fb.tt (x integer);"
           "CREATE FUNCTION fb.insert_tt() RETURNS void LANGUAGE sql AS 'INSERT INTO fb.tt VALUES (1)';"
           "CREATE FUNCTION fb.count_tt() RETURNS bigint LANGUAGE plpgsql AS $$BEGIN RETURN (SELECT count(*) FROM fb.tt); END$$;"
           "CREATE PROCEDURE fb.fill_tt() LANGUAGE sql AS 'INSERT INTO fb.tt VALUES (2)';"
           "DROP TABLE fb.tt;"));
    OneFileOptions();
    QTemporaryDir tmp;
    const QString file = tmp.path() + u("/fb.sql");
    TfrmObject *f = Open(u("fb"));
    ASSERT_NE(f, nullptr);
    const QString script = ScriptNodes(f, file, {{52, 3}});
    SCOPED_TRACE(script.toStdString());
    EXPECT_EQ(script.count(u("SET check_function_bodies = false")), 3);
    EXPECT_EQ(script.count(u("RESET check_function_bodies")), 3);
    // The setting is back after the script: a later statement is checked again.
    QFile more(file);
    ASSERT_TRUE(more.open(QIODevice::Append));
    more.write("DO $$BEGIN IF current_setting('check_function_bodies')::boolean IS NOT TRUE THEN "
               "RAISE EXCEPTION 'check_function_bodies stayed off'; END IF; END$$;\n");
    more.close();
    ReplayAlike(file, u("fb"), u("CREATE SCHEMA fb"), u("insert_tt"));
}

// Checks, views and routines whose literals, escape and Unicode strings (continued too),
// dollar-quoted bodies and quoted names hold line breaks (LF, CR LF, a lone CR), scripted from
// the object list into one file (whose lines end in CR LF) and run by psql into an empty
// database: the dump of the copy is the original's, every body and literal byte for byte.
// Before, a CHECK's line breaks became blanks (another value, another column), and every LF
// inside a view's or a routine's text came back as CR LF.
TEST_F(ScriptRoundTripTest, TokensHoldingLineBreaksComeBackByteForByte)
{
    QStringList columns;
    for (const tokensamples::TSample &n : tokensamples::NameSamples())
        columns << n.Text + u(" text");
    const QString prelude = u("CREATE SCHEMA tk; CREATE TABLE tk.ck (note text, %1)").arg(columns.join(u(", ")));
    exec(prelude);
    int i = 0;
    for (const tokensamples::TSample &v : tokensamples::ValueSamples()) {
        ++i;
        exec(u("ALTER TABLE tk.ck ADD CONSTRAINT k%1 CHECK (note <> %2)").arg(i).arg(v.Text));
        exec(u("CREATE VIEW tk.v%1 AS SELECT %2 AS x").arg(i).arg(v.Text));
        exec(u("CREATE FUNCTION tk.fs%1() RETURNS text LANGUAGE sql AS $f$SELECT %2$f$").arg(i).arg(v.Text));
        exec(u("CREATE FUNCTION tk.fp%1() RETURNS text LANGUAGE plpgsql AS $f$BEGIN RETURN %2; END$f$").arg(i).arg(v.Text));
    }
    i = 0;
    for (const tokensamples::TSample &n : tokensamples::NameSamples()) {
        ++i;
        exec(u("ALTER TABLE tk.ck ADD CONSTRAINT kn%1 CHECK (%2 <> 'x')").arg(i).arg(n.Text));
        exec(u("CREATE VIEW tk.vn%1 AS SELECT t.%2 FROM tk.ck t").arg(i).arg(n.Text));
    }
    const int values = int(tokensamples::ValueSamples().size()), names = int(tokensamples::NameSamples().size());
    OneFileOptions();
    QTemporaryDir tmp;
    const QString file = tmp.path() + u("/tk.sql");
    TfrmObject *f = Open(u("tk"));
    ASSERT_NE(f, nullptr);
    const QString script = ScriptNodes(f, file, {{66, values + names}, {47, values + names}, {52, 2 * values}});
    SCOPED_TRACE(script.toStdString());
    ReplayAlike(file, u("tk"), prelude, u("'x\r\ny'"));
}

// Sequences unused and used, counting up and down, set back by RESTART and by setval(...,
// false), cycled: their scripts, run into an empty database, give the same dump and the
// same state, so that the copy hands out the value the original would hand out next.
// Before, a used sequence was written with its last value as START: the copy handed out a
// value already used, and its dump showed another START.
TEST_F(ScriptRoundTripTest, SequencesComeBackHandingOutTheirNextValue)
{
    exec(u("CREATE SCHEMA sq;"
           "CREATE SEQUENCE sq.fresh;"
           "CREATE SEQUENCE sq.used;"
           "SELECT nextval('sq.used') FROM generate_series(1, 4);"
           "CREATE SEQUENCE sq.down INCREMENT -3 MINVALUE -1000 MAXVALUE 100 START 100;"
           "SELECT nextval('sq.down') FROM generate_series(1, 2);"
           "CREATE SEQUENCE sq.down_fresh INCREMENT -1;"
           "CREATE SEQUENCE sq.restarted START 5;"
           "ALTER SEQUENCE sq.restarted RESTART WITH 42;"
           "CREATE SEQUENCE sq.set_back AS integer START 10;"
           "SELECT setval('sq.set_back', 20, false);"
           "CREATE SEQUENCE sq.cycled MINVALUE 1 MAXVALUE 3 CYCLE;"
           "SELECT nextval('sq.cycled') FROM generate_series(1, 4);"
           "CREATE SEQUENCE sq.\"Odd Name\" START 7;"
           "SELECT nextval('sq.\"Odd Name\"');"));
    OneFileOptions();
    QTemporaryDir tmp;
    const QString file = tmp.path() + u("/sq.sql");
    TfrmObject *f = Open(u("sq"));
    ASSERT_NE(f, nullptr);
    const QString script = ScriptNodes(f, file, {{58, 8}});
    SCOPED_TRACE(script.toStdString());
    const QString copy = ReplayAlike(file, u("sq"), u("CREATE SCHEMA sq"), u("START WITH 100"));
    testdb::ConnPtr replayed = testdb::connect(copy);
    for (const char *name : {"fresh", "used", "down", "down_fresh", "restarted", "set_back", "cycled", "\"Odd Name\""}) {
        SCOPED_TRACE(name);
        const QString state = u("SELECT last_value || '/' || is_called FROM sq.%1").arg(u(name));
        EXPECT_EQ(testdb::scalar(replayed.get(), state), scalar(state));
        const QString next = u("SELECT nextval('sq.%1')").arg(QString(u(name)).replace(u("'"), u("''")));
        EXPECT_EQ(testdb::scalar(replayed.get(), next), scalar(next));
    }
}

// Routines that only their argument types tell apart: twins of one name over integer, text and
// integer with a defaulted text, over types of one name in two schemas, the same name and type
// in another schema, a function with IN, OUT and VARIADIC arguments and quoted names, procedures
// with INOUT and a default, an ordered-set aggregate and its plain twin; each with an owner,
// comment and access list of its own. Scripted from the object list (the owner and the
// privileges in the script) and run by psql into an empty database: every routine, found by
// its signature in pg_proc, has its own owner, comment and access list and no other's, and the
// dump reads as the original's. The scripts' ALTER, COMMENT and GRANT name each routine by its
// argument types alone, as the one signature writer writes them.
TEST_F(ScriptRoundTripTest, EachRoutineStatementReachesItsOwnRoutine)
{
    exec(QString::fromUtf8(kRoles));
    const QString types = u("CREATE SCHEMA rs; CREATE SCHEMA \"Other Sch\";"
                            "CREATE TYPE rs.\"My Type\" AS (v integer); CREATE TYPE \"Other Sch\".\"My Type\" AS (v text);");
    exec(types + u(R"SQL(
CREATE FUNCTION rs.tw(x integer) RETURNS integer LANGUAGE sql AS 'SELECT 1';
CREATE FUNCTION rs.tw(x text) RETURNS integer LANGUAGE sql AS 'SELECT 2';
CREATE FUNCTION rs.tw(x integer, y text DEFAULT 'd') RETURNS integer LANGUAGE sql AS 'SELECT 3';
CREATE FUNCTION rs.tw(t rs."My Type") RETURNS integer LANGUAGE sql AS 'SELECT 4';
CREATE FUNCTION rs.tw(t "Other Sch"."My Type") RETURNS integer LANGUAGE sql AS 'SELECT 5';
CREATE FUNCTION "Other Sch".tw(x integer) RETURNS integer LANGUAGE sql AS 'SELECT 6';
CREATE FUNCTION rs."Odd ""Name"""(IN "In Arg" integer, OUT "Out" text, VARIADIC "Rest" integer[])
    LANGUAGE sql AS 'SELECT ''o''';
CREATE FUNCTION rs."Odd ""Name"""("In Arg" integer) RETURNS text LANGUAGE sql AS 'SELECT ''p''';
CREATE PROCEDURE rs.pr(INOUT n integer, IN k text DEFAULT 'z') LANGUAGE sql AS 'SELECT 1';
CREATE PROCEDURE rs.pr(INOUT n text) LANGUAGE sql AS 'SELECT ''x''';
CREATE AGGREGATE rs.pct(double precision ORDER BY anyelement) (SFUNC = ordered_set_transition,
    STYPE = internal, FINALFUNC = percentile_disc_final, FINALFUNC_EXTRA);
CREATE AGGREGATE rs.pct(anycompatible) (SFUNC = array_append, STYPE = anycompatiblearray);
)SQL"));
    // A different owner, comment and access list for each routine, in its OID order.
    exec(u(R"SQL(
DO $$
DECLARE r record; i integer := 0;
BEGIN
    FOR r IN SELECT p.oid::regprocedure AS sig, p.prokind FROM pg_proc p
             WHERE p.pronamespace IN ('rs'::regnamespace, '"Other Sch"'::regnamespace) ORDER BY p.oid LOOP
        i := i + 1;
        EXECUTE format('ALTER ROUTINE %s OWNER TO %I', r.sig,
                       CASE i % 3 WHEN 0 THEN 'rt_owner' WHEN 1 THEN 'rt_grantor' ELSE current_user END);
        EXECUTE format('COMMENT ON %s %s IS %L', CASE r.prokind WHEN 'a' THEN 'AGGREGATE' WHEN 'p' THEN 'PROCEDURE'
                       ELSE 'FUNCTION' END, r.sig, 'routine ' || i);
        IF i % 2 = 0 THEN
            EXECUTE format('REVOKE ALL ON ROUTINE %s FROM PUBLIC', r.sig);
        END IF;
        IF i % 4 < 2 THEN
            EXECUTE format('GRANT EXECUTE ON ROUTINE %s TO "rt Grantee"%s', r.sig,
                           CASE WHEN i % 4 = 1 THEN ' WITH GRANT OPTION' ELSE '' END);
        END IF;
    END LOOP;
END $$;
)SQL"));
    // Each routine by its signature (every type qualified), with its owner, comment and access
    // list: a statement that reached a twin shows here as two routines' facts swapped or lost.
    const QString state = u("SELECT string_agg(concat_ws(' | ', p.oid::regprocedure, pg_get_function_arguments(p.oid), "
                            "pg_get_userbyid(p.proowner), obj_description(p.oid, 'pg_proc'), "
                            "COALESCE(p.proacl, acldefault('f', p.proowner))), E'\\n' "
                            "ORDER BY p.oid::regprocedure::text) FROM pg_proc p "
                            "WHERE p.pronamespace IN ('rs'::regnamespace, '\"Other Sch\"'::regnamespace)");
    exec(u("SET search_path = pg_catalog"));
    const QString before = scalar(state);
    ASSERT_EQ(before.count(QLatin1Char('\n')), 11) << before.toStdString();
    TScriptOption &so = TScriptOption::Global();
    so.Reset();
    so.OneScript = true;
    so.SameName = false;
    so.Owner = 0;
    so.Grant = true;
    so.GrantMode = 0;
    TkdRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey(ObjectTreeKey(database()), true)) {
        reg.WriteInteger(u("Disp"), 0); // every schema
        reg.CloseKey();
    }
    QTemporaryDir tmp;
    const QString file = tmp.path() + u("/routines.sql");
    TfrmObject *f = Open(u("rs"));
    ASSERT_NE(f, nullptr);
    for (const QString &schemaName : {u("rs"), u("Other Sch")}) {
        Pick(f, 52, {}, schemaName);
        EXPECT_EQ(int(f->lstObject->SelectedRows().size()), schemaName == u("rs") ? 11 : 1) << schemaName.toStdString();
        Script(f, file);
    }
    const QString script = Written(f, file);
    SCOPED_TRACE(script.toStdString());
    // Named by their types only: no argument name or mode in an ALTER, COMMENT or GRANT.
    int statements = 0;
    for (const QString &line : script.split(u("\r\n")))
        if (line.startsWith(u("ALTER ")) || line.startsWith(u("COMMENT ON ")) || line.startsWith(u("GRANT "))
            || line.startsWith(u("REVOKE "))) {
            ++statements;
            EXPECT_FALSE(line.contains(u("In Arg")) || line.contains(u("VARIADIC")) || line.contains(u("INOUT"))
                         || line.contains(u("ORDER BY")) || line.contains(u("(x ")))
                << line.toStdString();
        }
    EXPECT_GE(statements, 36);
    const QString copy = Replay(file, u("rs"), types);
    testdb::ConnPtr replayed = testdb::connect(copy);
    testdb::exec(replayed.get(), u("SET search_path = pg_catalog"));
    EXPECT_EQ(testdb::scalar(replayed.get(), state), before);
    EXPECT_EQ(Dump(copy, u("rs")), Dump(database(), u("rs")));
}

// The script output of every object of (a fresh copy of) the sample database, through the list's 出力 command
// node by node (every schema's but the system's: tables, indexes, views, functions, types, triggers, sequences
// and rules, in the tree's order, into one file), is the text kept in
// tests/browser/data/: once with the schema prefix always, indexes with their tables,
// storage parameters and privileges, once with no prefix, no indexes, no privileges and quoted
// names (the comparison's options). The catalog reads behind the scripts may change; the text
// may not. The login role's name stands as <login> in the kept files. With
// VANTOR_WRITE_GOLDEN=1 the files are written afresh from this build, and the test fails so
// that a run never passes on a file it wrote itself.
TEST_F(ScriptRoundTripTest, SampleObjectsScriptAsTheKeptText)
{
    struct TCase {
        const char *File;
        int Owner;
        bool Index, Storage, Grant, Lower;
    };
    testsupport::TOptionsGuard options;
    const TCase cases[] = {{"sample_scripts.sql", 0, true, true, true, false},
                           {"sample_scripts_bare.sql", 2, false, false, false, true}};
    const QList<int> kinds = {45, 46, 47, 52, 55, 57, 58, 127};
    const testdb::Params &p = testdb::params();
    const bool write = qEnvironmentVariable("VANTOR_WRITE_GOLDEN") == u("1");
    // A fresh copy of the sample: a sequence's script holds its last value, which another
    // test's rows in the shared sample would move.
    const QString sample = testdb::copySampleDatabase(u("vantor_golden"));
    ASSERT_FALSE(sample.isEmpty());
    const auto dropSample = qScopeGuard([&] { testdb::dropDatabase(sample); });
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.File);
        TScriptOption &so = TScriptOption::Global();
        so.Reset();
        so.OneScript = true;
        so.SameName = false;
        so.Owner = c.Owner;
        so.Index = c.Index;
        so.Insert = false;
        so.Storage = c.Storage;
        so.Grant = c.Grant;
        so.GrantMode = 0;
        TkdOption::Global().UseLowerName = c.Lower;
        QTemporaryDir tmp;
        const QString file = tmp.path() + u("/sample.sql");
        TfrmObject *f = TfrmObject::Create({p.host, p.port, sample, u("public"), p.user, p.password});
        ASSERT_NE(f, nullptr);
        Flush();
        // Every kind node below a schema of the sample's own, in the tree's order.
        const QStringList systemSchemas = {u("pg_catalog"), u("information_schema"), u("pg_toast")};
        QList<QPair<QString, int>> nodes;
        std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *i) {
            auto *n = dynamic_cast<TkdTreeNode *>(i);
            if (n && i->parent() && kinds.contains(n->Data().toInt()) && !systemSchemas.contains(ObjectTreeNodeName(i->parent())))
                nodes << qMakePair(ObjectTreeNodeName(i->parent()), n->Data().toInt());
            for (int k = 0; k < i->childCount(); ++k)
                walk(i->child(k));
        };
        walk(f->trvObject->topLevelItem(0));
        QSet<int> seen;
        for (const auto &[schemaName, kind] : nodes) {
            SCOPED_TRACE((schemaName + u(" ") + QString::number(kind)).toStdString());
            Pick(f, kind, {}, schemaName);
            if (f->lstObject->SelectedRows().isEmpty())
                continue;
            seen << kind;
            // The indexes of reporting are its materialised view's: not written, named. With
            // the indexes option the tables' scripts of the schema wrote the others: the output
            // of the indexes finds them in the file's record and writes none again.
            const bool viewIndexes = schemaName == u("reporting") && kind == 46;
            const QString message = Script(f, file, !viewIndexes && !(kind == 46 && c.Index));
            if (viewIndexes)
                EXPECT_TRUE(message.endsWith(u("\r\nreporting.monthly_sales_key (マテリアライズドビュー reporting.monthly_sales)")))
                    << message.toStdString();
        }
        EXPECT_EQ(seen, QSet<int>(kinds.begin(), kinds.end())) << "every kind has objects in the sample";
        QString script = Written(f, file);
        ASSERT_GT(script.size(), 10000);
        script.replace(QRegularExpression(u("\\b") + QRegularExpression::escape(p.user) + u("\\b(?!\")")), u("<login>"));
        // The closing line of the later statements counts their bytes, the login's name included.
        script.replace(QRegularExpression(u("^(-- ==== .*\\()\\d+( バイト\\) ====)(?=\\r?$)"), QRegularExpression::MultilineOption), u("\\1<n>\\2"));
        const QString kept = QStringLiteral(VANTOR_SOURCE_DIR) + u("/../tests/browser/data/") + QLatin1String(c.File);
        if (write) {
            QFile out(kept);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << kept.toStdString();
            out.write(script.toUtf8());
            ADD_FAILURE() << "written afresh: " << kept.toStdString();
            continue;
        }
        QFile in(kept);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "missing: " << kept.toStdString();
        const QString expected = QString::fromUtf8(in.readAll());
        if (script != expected) {
            // The first line that differs, to say where.
            const QStringList a = script.split(u'\n'), b = expected.split(u'\n');
            qsizetype i = 0;
            while (i < a.size() && i < b.size() && a[i] == b[i])
                ++i;
            ADD_FAILURE() << "line " << i + 1 << ": written '" << a.value(i).toStdString() << "', kept '"
                          << b.value(i).toStdString() << "'";
        }
    }
}

// The statements of a dump, one entry each (a line ending with ";" ends one).
QStringList DumpEntries(const QString &dump)
{
    QStringList entries;
    QString entry;
    for (const QString &line : dump.split(u'\n')) {
        entry += line + u'\n';
        if (line.endsWith(u';')) {
            entries << entry;
            entry.clear();
        }
    }
    if (!entry.isEmpty())
        entries << entry;
    return entries;
}

// Whether a text names any of `names`.
bool NamesAny(const QString &text, const QStringList &names)
{
    for (const QString &n : names)
        if (text.contains(n))
            return true;
    return false;
}

// Compares the dumps of schema od in the copy and the original entry by entry: the entries
// either lacks are named. The original's entries that name any of `leftOut` (what the copy
// could not get) are not looked for.
void ExpectSameEntries(const QString &copy, const QString &original, const QStringList &leftOut = {})
{
    const QStringList a = DumpEntries(copy);
    QStringList b;
    for (const QString &e : DumpEntries(original))
        if (!NamesAny(e, leftOut))
            b << e;
    QStringList missing, extra;
    for (const QString &e : b)
        if (!a.contains(e))
            missing << e;
    for (const QString &e : a)
        if (!b.contains(e))
            extra << e;
    EXPECT_TRUE(missing.isEmpty()) << "missing from the copy:\n" << missing.join(u("")).toStdString();
    EXPECT_TRUE(extra.isEmpty()) << "only in the copy:\n" << extra.join(u("")).toStdString();
    EXPECT_EQ(a, b);
}

// What a script output into one file must bring back in a single run, each object after what
// it stands on, whatever the names' order says: keys to a partitioned table from a plain and
// from a partitioned table (whose partition is named before it), serial, bigserial and
// identity columns with used sequences and custom starts (one serial's sequence named before
// its table), a child named before its INHERITS parent, partitions named before theirs, an
// aggregate before its state function, a view before the view it reads, a table before the
// type of its column.
const char *kOrderCases = R"SQL(
CREATE SCHEMA od;
CREATE TABLE od.ref_p (id integer PRIMARY KEY) PARTITION BY RANGE (id);
CREATE TABLE od.aa_ref_low PARTITION OF od.ref_p FOR VALUES FROM (0) TO (100);
CREATE TABLE od.aa_ref_high PARTITION OF od.ref_p FOR VALUES FROM (100) TO (200);
CREATE TABLE od.pts (x integer REFERENCES od.ref_p ON DELETE SET NULL);
CREATE TABLE od.ptp (x integer, CONSTRAINT ptp_x_fk FOREIGN KEY (x) REFERENCES od.ref_p) PARTITION BY LIST (x);
CREATE TABLE od.aa_ptp PARTITION OF od.ptp FOR VALUES IN (1, 2);
CREATE TABLE od.counters (id serial PRIMARY KEY, big bigserial,
    ident integer GENERATED ALWAYS AS IDENTITY (START WITH 100 INCREMENT BY 5), label text);
CREATE INDEX counters_label_ix ON od.counters (label);
INSERT INTO od.counters (label) SELECT 'n' || g FROM generate_series(1, 3) g;
GRANT USAGE ON SEQUENCE od.counters_ident_seq TO rt_grantor;
COMMENT ON SEQUENCE od.counters_ident_seq IS 'identity sequence';
CREATE SEQUENCE od.aa_owned START 50;
CREATE TABLE od.zz_owner (n bigint NOT NULL DEFAULT nextval('od.aa_owned'));
ALTER SEQUENCE od.aa_owned OWNED BY od.zz_owner.n;
SELECT nextval('od.aa_owned') FROM generate_series(1, 2);
CREATE TABLE od.zz_parent (a integer, b text DEFAULT 'p');
CREATE TABLE od.aa_child (c integer) INHERITS (od.zz_parent);
CREATE FUNCTION od.zz_step(s integer, v integer) RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT s + v';
CREATE AGGREGATE od.aa_total(integer) (SFUNC = od.zz_step, STYPE = integer, INITCOND = '0');
CREATE VIEW od.zz_base AS SELECT id, label FROM od.counters;
CREATE VIEW od.aa_top AS SELECT label FROM od.zz_base WHERE id > 1;
CREATE TYPE od.zz_mood AS ENUM ('low', 'high');
CREATE TABLE od.aa_moods (m od.zz_mood);
)SQL";

// The schema above scripted from the object list into one file twice: every object of the
// schema at once (all kinds, the database node's list), and each kind's node on its own in the
// order docs/object-scripts.md names (functions, types, sequences, tables, views, indexes),
// each file run once into an empty database. The dumps of both copies read as the original's,
// entry by entry, and every sequence hands out the same next value; neither file meets a
// single error (the constraints the list shows beside their tables are written by the tables,
// once). Before, the tables holding the copies of a key to a partitioned table were refused,
// partitions, children, aggregates and views stood before what they need, the sequences came
// back unused, and the all-kinds file met "already exists" for every listed key.
TEST_F(ScriptRoundTripTest, OneFileOfManyObjectsComesBackInOneRun)
{
    exec(QString::fromUtf8(kRoles));
    exec(QString::fromUtf8(kOrderCases));
    OneFileOptions();
    TScriptOption::Global().Grant = true;
    QTemporaryDir tmp;
    const QString all = tmp.path() + u("/all.sql"), kinds = tmp.path() + u("/kinds.sql");
    TfrmObject *f = Open(u("od"));
    ASSERT_NE(f, nullptr);
    Pick(f, 1, {});
    const int listed = int(f->lstObject->SelectedRows().size());
    EXPECT_GE(listed, 27) << "every object of the schema (a view's query rule is no object of its own, nor the "
                             "copies of a partitioned table's index on its partitions)";
    Script(f, all);
    const QString allText = Written(f, all);
    f = Open(u("od"));
    ASSERT_NE(f, nullptr);
    // Kind by kind in the order docs/object-scripts.md names.
    const QString kindsText = ScriptNodes(f, kinds, {{52, 2}, {55, 1}, {58, 4}, {45, 11}, {47, 2}, {46, 3}});
    // The copies of the key to the partitioned table are the server's, never the script's.
    for (const QString &text : {allText, kindsText})
        EXPECT_FALSE(text.contains(u("pts_x_fkey1"))) << text.toStdString();

    const QString original = Dump(database(), u("od"));
    ASSERT_TRUE(original.contains(u("ATTACH PARTITION od.aa_ptp"))) << original.toStdString();
    const QString states = u("SELECT string_agg(c.relname || '=' || pg_sequence_last_value(c.oid::regclass)::text, ', ' "
                             "ORDER BY c.relname) FROM pg_class c WHERE c.relkind = 'S' "
                             "AND c.relnamespace = 'od'::regnamespace");
    QStringList copies;
    for (const auto &[file, text] : {std::pair{all, allText}, std::pair{kinds, kindsText}}) {
        SCOPED_TRACE(file.toStdString());
        QStringList errors;
        const QString copy = Replay(file, u("od"), u("CREATE SCHEMA od"), &errors);
        copies << copy;
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u("\n")).toStdString() << "\n" << text.toStdString();
        ExpectSameEntries(Dump(copy, u("od")), original);
        testdb::ConnPtr replayed = testdb::connect(copy);
        EXPECT_EQ(testdb::scalar(replayed.get(), states), scalar(states));
    }
    EXPECT_EQ(scalar(states), u("aa_owned=51, counters_big_seq=3, counters_id_seq=3, counters_ident_seq=110"));
    // The next value of each, from the copies and the original alike.
    for (const char *name : {"aa_owned", "counters_id_seq", "counters_big_seq", "counters_ident_seq"}) {
        SCOPED_TRACE(name);
        const QString next = u("SELECT nextval('od.%1')").arg(u(name));
        const QString expected = scalar(next);
        for (const QString &copy : copies) {
            testdb::ConnPtr replayed = testdb::connect(copy);
            EXPECT_EQ(testdb::scalar(replayed.get(), next), expected) << copy.toStdString();
        }
    }
}

// The sequences of a table's columns (serial, bigserial, identity with its own start, and a
// sequence named before its table given to a column by OWNED BY), used, scripted through the
// list with a file per object: the sequences' files and the table's file, run into an empty
// database in either order, and the table's file alone, give back sequences that hand out the
// next value the original would. Before, a sequence's file run first failed whole (its CREATE
// named a table not there yet), and the table's file made the sequences afresh: they handed
// out 1 again. A sequence's own script makes its sequence and never takes over one of that
// name that stands: after the table's file, and over a sequence of its own of that name, the
// server refuses its CREATE SEQUENCE ("already exists"), which the run shows. Before, it wrote
// CREATE SEQUENCE IF NOT EXISTS and went on to set that sequence's value, without a word.
TEST_F(ScriptRoundTripTest, AColumnsSequenceHandsOutItsNextValueWhicheverScriptRunsFirst)
{
    exec(u("CREATE SCHEMA cs;"
           "CREATE SEQUENCE cs.aa_owned START 50;"
           "CREATE TABLE cs.t (id serial PRIMARY KEY, big bigserial,"
           " ident integer GENERATED BY DEFAULT AS IDENTITY (START WITH 7), n bigint DEFAULT nextval('cs.aa_owned'));"
           "ALTER SEQUENCE cs.aa_owned OWNED BY cs.t.n;"
           "INSERT INTO cs.t DEFAULT VALUES; INSERT INTO cs.t DEFAULT VALUES; INSERT INTO cs.t DEFAULT VALUES;"));
    OneFileOptions();
    TScriptOption::Global().OneScript = false;
    TScriptOption::Global().SameName = true;
    QTemporaryDir tmp;
    TfrmObject *f = Open(u("cs"));
    ASSERT_NE(f, nullptr);
    for (const auto &[image, rows] : {std::pair{58, 4}, std::pair{45, 1}}) {
        Pick(f, image, {});
        ASSERT_EQ(int(f->lstObject->SelectedRows().size()), rows);
        Script(f, tmp.path());
    }
    f->close();
    Flush();
    auto read = [&](const QString &name) {
        QFile in(tmp.path() + u("/") + name + u(".SQL"));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << name.toStdString();
        return QString::fromUtf8(in.readAll());
    };
    const QString sequences = read(u("aa_owned")) + read(u("t_id_seq")) + read(u("t_big_seq")) + read(u("t_ident_seq"));
    const QString table = read(u("t"));
    const QString states = u("SELECT string_agg(c.relname || '=' || pg_sequence_last_value(c.oid::regclass)::text, ', ' "
                             "ORDER BY c.relname) FROM pg_class c WHERE c.relkind = 'S' "
                             "AND c.relnamespace = 'cs'::regnamespace");
    ASSERT_EQ(scalar(states), u("aa_owned=52, t_big_seq=3, t_id_seq=3, t_ident_seq=9"));
    const struct {
        const char *what;
        QString text;
        QStringList refused; // the sequences whose CREATE SEQUENCE meets "already exists"
    } runs[] = {{"the sequences first", sequences + table, {}},
                {"the table first", table + sequences, {u("aa_owned"), u("t_id_seq"), u("t_big_seq")}},
                {"the table alone", table, {}}};
    const QString file = tmp.path() + u("/replay.sql");
    auto writeReplay = [&](const QString &text) {
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toUtf8());
    };
    QStringList copies;
    for (const auto &run : runs) {
        SCOPED_TRACE(run.what);
        writeReplay(run.text);
        QStringList errors;
        copies << Replay(file, u("cs"), u("CREATE SCHEMA cs"), &errors);
        // (a sequence's file run before its table's fails where it names the table: its OWNED BY)
        QStringList refused;
        for (const QString &e : errors)
            if (e.contains(u("already exists")))
                refused << e;
        ASSERT_EQ(refused.size(), run.refused.size()) << errors.join(u("\n")).toStdString();
        for (int i = 0; i < refused.size(); ++i)
            EXPECT_TRUE(refused.at(i).contains(u("relation \"%1\" already exists").arg(run.refused.at(i)))) << refused.at(i).toStdString();
        testdb::ConnPtr replayed = testdb::connect(copies.last());
        EXPECT_EQ(testdb::scalar(replayed.get(), states), scalar(states)) << run.text.toStdString();
        // Each sequence belongs to its column again: dropping the table takes them all.
        testdb::exec(replayed.get(), u("DROP TABLE cs.t"));
        EXPECT_EQ(testdb::scalar(replayed.get(), u("SELECT count(*) FROM pg_class WHERE relnamespace = 'cs'::regnamespace")),
                  u("0"));
    }
    // A sequence of that name, of its own, where the sequence's script runs: refused, in words.
    writeReplay(read(u("t_id_seq")));
    QStringList errors;
    Replay(file, u("cs"), u("CREATE SCHEMA cs; CREATE SEQUENCE cs.t_id_seq START 1000"), &errors);
    ASSERT_FALSE(errors.isEmpty()) << "the sequence that stands is not taken over silently";
    EXPECT_TRUE(errors.first().contains(u("relation \"t_id_seq\" already exists"))) << errors.first().toStdString();
}

// For every relation of kind `relkind` in schema `schemaName` of `database`, by its name: the
// value of the statement `sql` gives for its qualified name.
QMap<QString, QString> ByRelation(const QString &database, const QString &schemaName, const char *relkind,
                                  const std::function<QString(const QString &)> &sql)
{
    testdb::ConnPtr c = testdb::connect(database);
    const QString names = testdb::scalar(
        c.get(), u("SELECT string_agg(quote_ident(relname), ',' ORDER BY relname) FROM pg_class "
                   "WHERE relnamespace = %1::regnamespace AND relkind = '%2'")
                     .arg(QuoteLiteral(QuoteIdentifier(schemaName, true)), u(relkind)));
    QMap<QString, QString> values;
    for (const QString &n : names.split(u',', Qt::SkipEmptyParts))
        values.insert(n, testdb::scalar(c.get(), sql(QuoteIdentifier(schemaName, true) + u'.' + n)));
    return values;
}

// Every table's rows, compared by column name (each row as JSON, keys sorted by the server),
// with their count.
QMap<QString, QString> RowsByName(const QString &database, const QString &schemaName)
{
    return ByRelation(database, schemaName, "r", [](const QString &table) {
        return u("SELECT count(*) || '#' || coalesce(string_agg(to_jsonb(r)::text, '|' ORDER BY to_jsonb(r)::text), '') "
                 "FROM ONLY %1 r").arg(table);
    });
}

// The next value of every sequence (each drawn once).
QMap<QString, QString> NextValues(const QString &database, const QString &schemaName)
{
    return ByRelation(database, schemaName, "S", [](const QString &sequence) {
        return u("SELECT nextval(%1)").arg(QuoteLiteral(sequence));
    });
}

// Roles of the schema below, made once in the cluster, whoever runs first.
const char *kSectionRoles = R"SQL(
DO $$ BEGIN CREATE ROLE ts_keeper; EXCEPTION WHEN duplicate_object THEN NULL; END $$;
DO $$ BEGIN CREATE ROLE ts_clerk; EXCEPTION WHEN duplicate_object THEN NULL; END $$;
)SQL";

// The schema of a copy of the schema below, made before its script runs, as the original's:
// its owners read their rows through it.
const char *kSectionSchema = "CREATE SCHEMA ts; GRANT USAGE ON SCHEMA ts TO ts_keeper, ts_clerk";

// A schema holding what a copy of rows must survive: two tables whose keys point at each other;
// a default calling a BEGIN ATOMIC function over its own table; a check calling a function
// over a table whose key points back; a tree whose child rows are stored before their parent;
// rows older than a NOT VALID check and a NOT VALID key; inheritance children whose parent
// gained a column later (of types that fit each other too) and one attached with INHERIT; a
// partitioned table with BEFORE and AFTER row triggers, a clone disabled on one partition and
// rows; a table without columns and with rows; an exclusion constraint; generated, identity
// GENERATED ALWAYS and serial columns; a unique index a foreign key uses; a table under row
// security (ENABLE and FORCE) with three policies, its owner a role that row security binds.
// And what no script output writes: a domain and a collation a table's columns use, a
// materialised view with an index (the list shows the index, not the view) and a view over it.
const char *kSectionCases = R"SQL(
CREATE SCHEMA ts;
GRANT USAGE ON SCHEMA ts TO ts_keeper, ts_clerk;
CREATE TABLE ts.department (id integer PRIMARY KEY, name text, manager_id integer);
CREATE TABLE ts.manager (id integer PRIMARY KEY, name text NOT NULL, dept_id integer REFERENCES ts.department);
ALTER TABLE ts.department ADD CONSTRAINT department_manager_fk FOREIGN KEY (manager_id) REFERENCES ts.manager;
COMMENT ON CONSTRAINT department_manager_fk ON ts.department IS 'closes the circle';
INSERT INTO ts.department VALUES (1, 'dev', NULL), (2, 'ops', NULL);
INSERT INTO ts.manager VALUES (10, 'kim', 1), (20, 'lee', 2);
UPDATE ts.department SET manager_id = id * 10;
CREATE UNIQUE INDEX manager_name_ux ON ts.manager (name);
CREATE TABLE ts.assignment (manager_name text REFERENCES ts.manager (name), task text);
INSERT INTO ts.assignment VALUES ('kim', 'build');

CREATE TABLE ts.ticket (id integer PRIMARY KEY, no integer);
CREATE FUNCTION ts.next_no() RETURNS integer LANGUAGE sql STABLE
    BEGIN ATOMIC SELECT coalesce(max(no), 0) + 1 FROM ts.ticket; END;
ALTER TABLE ts.ticket ALTER COLUMN no SET DEFAULT ts.next_no();
INSERT INTO ts.ticket (id) VALUES (1);
INSERT INTO ts.ticket (id) VALUES (2);

CREATE TABLE ts.quota (id integer PRIMARY KEY, lim integer);
CREATE TABLE ts.quota_use (quota_id integer REFERENCES ts.quota, used integer);
CREATE FUNCTION ts.quota_used(q integer) RETURNS bigint LANGUAGE sql STABLE
    BEGIN ATOMIC SELECT coalesce(sum(used), 0) FROM ts.quota_use WHERE quota_id = q; END;
INSERT INTO ts.quota VALUES (1, 10);
INSERT INTO ts.quota_use VALUES (1, 4), (1, 5);
ALTER TABLE ts.quota ADD CONSTRAINT quota_within CHECK (ts.quota_used(id) <= lim);

CREATE TABLE ts.tree (id integer PRIMARY KEY, parent integer REFERENCES ts.tree, label text);
INSERT INTO ts.tree VALUES (1, NULL, 'root'), (2, 1, 'child'), (3, 2, 'grandchild');
UPDATE ts.tree SET label = 'root!' WHERE id = 1;
CREATE INDEX tree_label_ix ON ts.tree (label);

CREATE TABLE ts.legacy (id integer, v integer, dept integer);
INSERT INTO ts.legacy VALUES (1, -5, 99), (2, 10, 1);
ALTER TABLE ts.legacy ADD CONSTRAINT legacy_v_positive CHECK (v > 0) NOT VALID;
ALTER TABLE ts.legacy ADD CONSTRAINT legacy_dept_fk FOREIGN KEY (dept) REFERENCES ts.department NOT VALID;
COMMENT ON CONSTRAINT legacy_v_positive ON ts.legacy IS 'older rows break it';

CREATE TABLE ts.person (name text, born date);
CREATE TABLE ts.employee (salary integer, dept text) INHERITS (ts.person);
ALTER TABLE ts.person ADD COLUMN email text;
INSERT INTO ts.employee VALUES ('ann', '1990-01-02', 100, 'dev', 'ann@example.com');
CREATE TABLE ts.contractor (rate integer, name text, born date, email text);
INSERT INTO ts.contractor VALUES (50, 'bob', '1985-03-04', 'bob@example.com');
ALTER TABLE ts.contractor INHERIT ts.person;
CREATE TABLE ts.ints (int_four integer);
CREATE TABLE ts.ints_child (int_eight integer, int_two integer) INHERITS (ts.ints);
ALTER TABLE ts.ints ADD COLUMN int_last integer;
INSERT INTO ts.ints_child VALUES (1, 2, 3, 4);

CREATE TABLE ts.reading (id integer, v integer) PARTITION BY RANGE (id);
CREATE TABLE ts.reading_low PARTITION OF ts.reading FOR VALUES FROM (0) TO (100);
CREATE TABLE ts.reading_high PARTITION OF ts.reading FOR VALUES FROM (100) TO (200);
CREATE TABLE ts.reading_audit (id integer, v integer);
CREATE FUNCTION ts.reading_bump() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN NEW.v := NEW.v + 1000; RETURN NEW; END$$;
CREATE FUNCTION ts.reading_log() RETURNS trigger LANGUAGE plpgsql
    AS $$BEGIN INSERT INTO ts.reading_audit VALUES (NEW.id, NEW.v); RETURN NULL; END$$;
CREATE TRIGGER reading_bump BEFORE INSERT ON ts.reading FOR EACH ROW EXECUTE FUNCTION ts.reading_bump();
CREATE TRIGGER reading_log AFTER INSERT ON ts.reading FOR EACH ROW EXECUTE FUNCTION ts.reading_log();
INSERT INTO ts.reading VALUES (5, 5), (150, 7);
ALTER TABLE ts.reading_high DISABLE TRIGGER reading_log;

CREATE TABLE ts.nothing ();
INSERT INTO ts.nothing DEFAULT VALUES;
INSERT INTO ts.nothing DEFAULT VALUES;

CREATE TABLE ts.booking (room integer, during int4range,
    CONSTRAINT booking_no_overlap EXCLUDE USING gist (during WITH &&));
INSERT INTO ts.booking VALUES (1, '[1,5)'), (1, '[5,9)');

CREATE TABLE ts.gen (id integer GENERATED ALWAYS AS IDENTITY (START WITH 7), n integer,
    twice integer GENERATED ALWAYS AS (n * 2) STORED, s serial);
INSERT INTO ts.gen (n) VALUES (1), (2), (3);
DELETE FROM ts.gen WHERE n = 2;

CREATE TABLE ts.guarded (id integer PRIMARY KEY, clerk name, amount integer);
INSERT INTO ts.guarded VALUES (1, 'ts_clerk', 10), (2, 'ts_other', 20), (3, 'ts_clerk', -5);
GRANT SELECT, INSERT ON ts.guarded TO ts_clerk;
CREATE POLICY guarded_own ON ts.guarded FOR SELECT TO ts_clerk USING (clerk = current_user);
CREATE POLICY guarded_keeper ON ts.guarded TO ts_keeper USING (amount > 0) WITH CHECK (amount > 0);
CREATE POLICY "guarded limit" ON ts.guarded AS RESTRICTIVE FOR INSERT WITH CHECK (amount < 1000);
COMMENT ON POLICY guarded_own ON ts.guarded IS 'each clerk sees their own rows';
ALTER TABLE ts.guarded OWNER TO ts_keeper;
ALTER TABLE ts.guarded ENABLE ROW LEVEL SECURITY;
ALTER TABLE ts.guarded FORCE ROW LEVEL SECURITY;

CREATE DOMAIN ts.positive_amount AS integer CHECK (VALUE > 0);
CREATE COLLATION ts.plain_c FROM "C";
CREATE TABLE ts.amount_log (id integer PRIMARY KEY, amount ts.positive_amount, note text COLLATE ts.plain_c);
INSERT INTO ts.amount_log VALUES (1, 5, 'five');
CREATE MATERIALIZED VIEW ts.reading_totals AS SELECT id, v FROM ts.reading;
CREATE UNIQUE INDEX reading_totals_ix ON ts.reading_totals (id);
CREATE VIEW ts.reading_report AS SELECT id FROM ts.reading_totals;
)SQL";

// What the copy of the schema above cannot hold, and the objects that stand on it.
const QStringList kSectionsLeftOut = {u("positive_amount"), u("plain_c"), u("amount_log"), u("reading_totals"),
                                      u("reading_report")};

// The closing message of a script output of the schema above, every kind: what it does not
// write, each named once.
// The materialised view reads a table the output writes: it can be made after the script only.
const QString kAfterTheScript = u("出力したオブジェクトが必要とする、出力されないオブジェクト(出力したオブジェクトを読むため、"
                                  "スクリプトの実行後に作成して下さい。これを必要とするオブジェクトは、その後で作成して下さい): %1 個");
const QString kAfterTheScriptHead = u("-- このスクリプトが必要とする、出力されなかったオブジェクト(出力したオブジェクトを読むため、"
                                      "スクリプトの実行後に作成して下さい。これを必要とするオブジェクトは、その後で作成して下さい):");
const QStringList kSectionsMessage = {
    u("スクリプトが出力されました。"),
    u("出力したオブジェクトが必要とする、出力されないオブジェクト(スクリプトを実行する前に作成して下さい): 2 個"),
    u("ドメイン ts.positive_amount"), u("照合順序 ts.plain_c"), kAfterTheScript.arg(1), u("マテリアライズドビュー ts.reading_totals"),
    u("マテリアライズドビューは出力されないため、そのインデックスも出力されませんでした: 1 個"),
    u("ts.reading_totals_ix (マテリアライズドビュー ts.reading_totals)")};

// A message's lines, sorted: the same lines in any order compare equal.
QStringList SortedLines(const QString &message)
{
    QStringList lines = message.split(u("\r\n"));
    lines.sort();
    return lines;
}

// The ids of ts.guarded that `role` reads (row security applies to it) in `database`.
QString VisibleRows(const QString &database, const QString &role)
{
    testdb::ConnPtr c = testdb::connect(database);
    testdb::exec(c.get(), u("SET ROLE %1").arg(role));
    const QString rows = testdb::scalar(c.get(), u("SELECT coalesce(string_agg(id::text, ',' ORDER BY id), '') FROM ts.guarded"));
    testdb::exec(c.get(), u("RESET ROLE"));
    return rows;
}

// The policies of the tables of schema `schemaName`: name, table, command, kind, roles and
// expressions of each, with its comment.
QString Policies(const QString &database, const QString &schemaName)
{
    testdb::ConnPtr c = testdb::connect(database);
    return testdb::scalar(
        c.get(), u("SELECT string_agg(format('%s %s %s %s %s %s %s %s', p.tablename, p.policyname, p.cmd, p.permissive, p.roles, "
                   "p.qual, p.with_check, obj_description(y.oid, 'pg_policy')), chr(10) ORDER BY p.tablename, p.policyname) "
                   "FROM pg_policies p JOIN pg_policy y ON y.polname = p.policyname "
                   "AND y.polrelid = format('%I.%I', p.schemaname, p.tablename)::regclass WHERE p.schemaname = %1")
                     .arg(QuoteLiteral(schemaName)));
}

// The options of the tests below: one file (or a file per object), written afresh, with the
// rows (the データ option) and the privileges in the script.
void RowsOptions(bool oneFile)
{
    TScriptOption &so = TScriptOption::Global();
    so.Reset();
    so.OneScript = oneFile;
    so.Dir = !oneFile;
    so.SameName = true;
    so.Owner = 0;
    so.Index = oneFile;
    so.Insert = true;
    so.InsertMode = 0;
    so.Grant = true;
    so.GrantMode = 0;
}

// Every table's rows by column name, but those of the tables the copy cannot hold.
QMap<QString, QString> SectionRows(const QString &database)
{
    QMap<QString, QString> rows = RowsByName(database, u("ts"));
    rows.remove(u("amount_log"));
    return rows;
}

// Checks the copy against the original schema ts: the dumps entry by entry, every table's rows
// by column name, every sequence's next value, the rows of the table under row security as
// its owner and a clerk read them (but what the copy cannot hold).
void ExpectSameSchemaAndRows(const QString &copy, const QString &original, const QString &text)
{
    SCOPED_TRACE(text.toStdString());
    ExpectSameEntries(Dump(copy, u("ts")), Dump(original, u("ts")), kSectionsLeftOut);
    EXPECT_EQ(SectionRows(copy), SectionRows(original));
    EXPECT_EQ(NextValues(copy, u("ts")), NextValues(original, u("ts")));
    EXPECT_EQ(VisibleRows(original, u("ts_keeper")), u("1,2"));
    EXPECT_EQ(VisibleRows(original, u("ts_clerk")), u("1,3"));
    for (const char *role : {"ts_keeper", "ts_clerk"})
        EXPECT_EQ(VisibleRows(copy, u(role)), VisibleRows(original, u(role))) << role;
}

// Each error of a run names what the copy cannot hold (a missing type, collation or
// relation), and there is one at least.
void ExpectOnlyErrorsOfTheLeftOut(const QStringList &errors)
{
    EXPECT_FALSE(errors.isEmpty()) << "the table of the domain cannot be made";
    for (const QString &e : errors)
        EXPECT_TRUE(NamesAny(e, kSectionsLeftOut)) << e.toStdString();
}

QString ScriptRoundTripTest::ReplaySections(const QStringList &files, const QString &text)
{
    QStringList errors;
    const QString copy = ReplayFiles(files, u("ts"), QString::fromUtf8(kSectionSchema), &errors);
    ExpectOnlyErrorsOfTheLeftOut(errors);
    ExpectSameSchemaAndRows(copy, database(), text);
    EXPECT_EQ(Policies(copy, u("ts")), Policies(database(), u("ts")));
    testdb::ConnPtr replayed = testdb::connect(copy);
    EXPECT_EQ(testdb::scalar(replayed.get(), u("SELECT string_agg(v::text, ',' ORDER BY id) FROM ts.reading")), u("1005,1007"))
        << "no trigger fired on the rows";
    return copy;
}

// In a file of the sections' schema, the later statements after the last row (the policies
// and the row security among them) and the index a key uses before the key.
void ExpectLaterStatementsAfterTheRows(const QString &text)
{
    const qsizetype lastRow = text.lastIndexOf(QRegularExpression(u("^INSERT INTO "), QRegularExpression::MultilineOption));
    ASSERT_GT(lastRow, 0);
    for (const char *later : {"ADD CONSTRAINT department_manager_fk", "ADD CONSTRAINT legacy_v_positive",
                              "CREATE TRIGGER reading_bump", "CREATE INDEX tree_label_ix",
                              "DISABLE TRIGGER reading_log", "ALTER COLUMN no SET DEFAULT",
                              "CREATE POLICY guarded_own ON ts.guarded", "FORCE ROW LEVEL SECURITY"})
        EXPECT_GT(text.indexOf(u(later)), lastRow) << later;
    EXPECT_LT(text.indexOf(u("CREATE UNIQUE INDEX manager_name_ux")), text.indexOf(u("assignment_manager_name_fkey")))
        << "the index a key uses before the key";
}

// The schema above scripted by the object list into ONE file, every kind at once (Ctrl+A over
// the schema's objects), with the rows, run once by psql into an empty database (errors stop
// nothing). The closing message names exactly what the output does not write: the domain and
// the collation the table amount_log uses, the materialised view another view reads, and the
// view's index, which the list shows and the output leaves out with its view. The file names
// them at its head. Every error of the run names them or what stands on them; for the rest the
// same dump entry by entry, the same rows by column name, the same next values, and the rows of
// the table under row security read by its owner and a clerk as in the original (its policies
// come with it, after its rows). The file holds the definitions first, then the rows, then the
// keys, indexes, policies and triggers. Before, the child's rows were refused or stored in the
// wrong columns, the tree lost its children, the NOT VALID rows were refused, the triggers
// changed the copied rows, the circles never came back and the list's constraints met "already
// exists"; the policies were not written, so the owner read no row of the copy; the view's
// index and its query rule were written alone and refused, and the output said
// "スクリプトが出力されました。" and nothing else.
TEST_F(ScriptRoundTripTest, OneFileOfASchemaWithItsRowsComesBackInOneRunAndNamesWhatItCannotWrite)
{
    exec(QString::fromUtf8(kSectionRoles));
    exec(QString::fromUtf8(kSectionCases));
    RowsOptions(true);
    QTemporaryDir tmp;
    const QString file = tmp.path() + u("/ts.sql");
    TfrmObject *f = Open(u("ts"));
    ASSERT_NE(f, nullptr);
    Pick(f, 1, {});
    EXPECT_GE(int(f->lstObject->SelectedRows().size()), 40) << "every object of the schema, of every kind";
    QStringList kinds;
    for (int r : f->lstObject->SelectedRows())
        if (f->lstObject->Model()->Row(r).Caption == u("reading_totals_ix") || f->lstObject->Model()->Row(r).Caption == u("_RETURN"))
            kinds << f->lstObject->Model()->Row(r).Caption;
    EXPECT_EQ(kinds, QStringList{u("reading_totals_ix")}) << "the view's index is listed, no view's query rule";
    const QString message = Script(f, file);
    EXPECT_EQ(SortedLines(message), [] { QStringList l = kSectionsMessage; l.sort(); return l; }());
    const QString text = Written(f, file);
    SCOPED_TRACE(text.toStdString());
    // Named at the head of the file, in comment lines.
    EXPECT_EQ(text.split(u("\r\n")).mid(0, 7), (QStringList{u("-- このスクリプトが必要とする、出力されなかったオブジェクト(実行する前に作成して下さい):"),
                                 u("--   ドメイン ts.positive_amount"), u("--   照合順序 ts.plain_c"), kAfterTheScriptHead,
                                 u("--   マテリアライズドビュー ts.reading_totals"),
                                 u("-- マテリアライズドビューは出力されないため、そのインデックスも出力されませんでした:"),
                                 u("--   ts.reading_totals_ix (マテリアライズドビュー ts.reading_totals)")}));
    EXPECT_FALSE(text.contains(u("reading_totals_ix ON"))) << "the view's index is not written";
    EXPECT_FALSE(text.contains(u("_RETURN")));
    // Each object once; every row names its columns; the sections in their order.
    EXPECT_EQ(text.count(u("ADD CONSTRAINT department_manager_fk")), 1);
    EXPECT_EQ(text.count(u("CREATE TRIGGER reading_log")), 1);
    // (a row of the program's starts its line; a routine's body may hold INSERT too)
    const QRegularExpression row(u("^INSERT INTO "), QRegularExpression::MultilineOption);
    EXPECT_FALSE(text.contains(QRegularExpression(u("^INSERT INTO \\S+ VALUES"), QRegularExpression::MultilineOption)))
        << "rows without column names";
    EXPECT_TRUE(text.contains(u("INSERT INTO ts.nothing DEFAULT VALUES")));
    EXPECT_TRUE(text.contains(u("INSERT INTO ts.gen (id, n, s) OVERRIDING SYSTEM VALUE VALUES(")));
    EXPECT_TRUE(text.contains(u("ALTER TABLE ts.contractor INHERIT ts.person")));
    const qsizetype lastCreate = text.lastIndexOf(QRegularExpression(u("CREATE (TABLE|FUNCTION|OR REPLACE FUNCTION|SEQUENCE|VIEW) ")));
    const qsizetype firstRow = text.indexOf(row);
    ASSERT_GT(firstRow, 0);
    EXPECT_LT(lastCreate, firstRow) << "every definition before the rows";
    ExpectLaterStatementsAfterTheRows(text);

    const QString copy = ReplaySections({file}, text);
    testdb::ConnPtr replayed = testdb::connect(copy);
    EXPECT_EQ(testdb::scalar(replayed.get(), u("SELECT string_agg(int_four || '/' || int_eight || '/' || int_two || '/' || int_last, ',') "
                                               "FROM ts.ints_child")),
              u("1/2/3/4"));
}

// A table under row security (ENABLE and FORCE: no policy lets a row in, for its owner neither)
// with three policies (permissive for its owner, for a reader's SELECT, restrictive for DELETE,
// one with a comment), with rows, the table alone scripted into one file and run by its owner
// (a role without superuser rights, which row security binds): the rows come back, the table
// is under row security again with the same policies, and the owner and the reader each read
// the rows they read in the original. Before, the table's settings switched row security on
// before the rows, which were refused one by one; then the policies were never written, and
// in the copy the owner read no row and the reader none.
TEST_F(ScriptRoundTripTest, RowsOfATableUnderRowSecurityComeBackBeforeItIsSwitchedOn)
{
    exec(u("DO $$ BEGIN CREATE ROLE rl_owner; EXCEPTION WHEN OTHERS THEN NULL; END $$;"
           "DO $$ BEGIN CREATE ROLE rl_reader; EXCEPTION WHEN OTHERS THEN NULL; END $$;"
           "CREATE SCHEMA rl AUTHORIZATION rl_owner; GRANT USAGE ON SCHEMA rl TO rl_reader;"
           "CREATE TABLE rl.secret (id integer PRIMARY KEY, v text);"
           "INSERT INTO rl.secret VALUES (1, 'a'), (2, 'b'), (3, 'c'); ALTER TABLE rl.secret OWNER TO rl_owner;"
           "GRANT SELECT ON rl.secret TO rl_reader;"
           "CREATE POLICY own_rows ON rl.secret TO rl_owner USING (id = 1) WITH CHECK (v IS NOT NULL);"
           "CREATE POLICY \"Readers\" ON rl.secret FOR SELECT TO rl_reader USING (v IN ('b', 'c'));"
           "CREATE POLICY keep ON rl.secret AS RESTRICTIVE FOR DELETE USING (false);"
           "COMMENT ON POLICY \"Readers\" ON rl.secret IS '読む人';"
           "ALTER TABLE rl.secret ENABLE ROW LEVEL SECURITY; ALTER TABLE rl.secret FORCE ROW LEVEL SECURITY;"));
    RowsOptions(true);
    QTemporaryDir tmp;
    const QString file = tmp.path() + u("/rl.sql");
    TfrmObject *f = Open(u("rl"));
    ASSERT_NE(f, nullptr);
    Pick(f, 45, {u("secret")});
    ASSERT_EQ(int(f->lstObject->SelectedRows().size()), 1);
    EXPECT_EQ(Script(f, file), u("スクリプトが出力されました。"));
    const QString text = Written(f, file);
    SCOPED_TRACE(text.toStdString());
    EXPECT_LT(text.lastIndexOf(u("INSERT INTO")), text.indexOf(u("CREATE POLICY"))) << "the policies after the rows";
    const QString asOwner = tmp.path() + u("/as-owner.sql");
    {
        QFile out(asOwner);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("SET ROLE rl_owner;\n" + text.toUtf8());
    }
    QStringList errors;
    const QString copy = Replay(asOwner, u("rl"), u("CREATE SCHEMA rl AUTHORIZATION rl_owner; GRANT USAGE ON SCHEMA rl TO rl_reader"),
                                &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u("\n")).toStdString();
    EXPECT_EQ(RowsByName(copy, u("rl")), RowsByName(database(), u("rl")));
    testdb::ConnPtr replayed = testdb::connect(copy);
    EXPECT_EQ(testdb::scalar(replayed.get(), u("SELECT relrowsecurity AND relforcerowsecurity FROM pg_class WHERE oid = 'rl.secret'::regclass")),
              u("t"));
    EXPECT_EQ(Policies(copy, u("rl")), Policies(database(), u("rl")));
    ExpectSameEntries(Dump(copy, u("rl")), Dump(database(), u("rl")));
    for (const auto &[role, rows] : {std::pair{"rl_owner", "1"}, std::pair{"rl_reader", "2,3"}}) {
        const QString read = u("SET ROLE %1; SELECT coalesce(string_agg(id::text, ',' ORDER BY id), '') FROM rl.secret").arg(u(role));
        EXPECT_EQ(scalar(read), u(rows)) << role;
        EXPECT_EQ(testdb::scalar(replayed.get(), read), u(rows)) << role;
        exec(u("RESET ROLE"));
        testdb::exec(replayed.get(), u("RESET ROLE"));
    }
}

// Five objects whose names differ only in what a file name cannot hold, scripted as a file per
// object with a folder per schema: tables t"b, t/b and tb, and a table t in each of the
// schemas q"z and qz. Each gets a file (or folder) of its own, named with %XX where a
// character needed escaping and as always where none did, holding its own object. Before, the
// three tables all went into one tb.SQL and the schemas shared a folder.
TEST_F(ScriptRoundTripTest, ObjectsWhoseNamesDifferInWhatAFileNameCannotHoldGetFilesOfTheirOwn)
{
    exec(u("CREATE SCHEMA fn; CREATE TABLE fn.\"t\"\"b\" (quote int); CREATE TABLE fn.\"t/b\" (slash int);"
           "CREATE TABLE fn.tb (plain int); CREATE SCHEMA \"q\"\"z\"; CREATE TABLE \"q\"\"z\".t (in_quoted int);"
           "CREATE SCHEMA qz; CREATE TABLE qz.t (in_plain int);"));
    {
        TkdRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(ObjectTreeKey(database()), true));
        reg.WriteInteger(u("Disp"), 0); // every schema
        reg.CloseKey();
    }
    RowsOptions(false);
    TScriptOption::Global().Insert = false;
    QTemporaryDir tmp;
    TfrmObject *f = Open(u("fn"));
    ASSERT_NE(f, nullptr);
    for (const QString &schemaName : {u("fn"), u("q\"z"), u("qz")}) {
        SCOPED_TRACE(schemaName.toStdString());
        Pick(f, 45, {}, schemaName);
        ASSERT_GE(int(f->lstObject->SelectedRows().size()), 1);
        Script(f, tmp.path());
    }
    f->close();
    Flush();
    QStringList files;
    for (QDirIterator it(tmp.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next().mid(tmp.path().size() + 1);
    files.sort();
    EXPECT_EQ(files, (QStringList{u("fn/TABLE/t%22b.SQL"), u("fn/TABLE/t%2Fb.SQL"), u("fn/TABLE/tb.SQL"),
                                  u("q%22z/TABLE/t.SQL"), u("qz/TABLE/t.SQL")}));
    const QList<QPair<QString, QString>> holds = {{u("fn/TABLE/t%22b.SQL"), u("quote")}, {u("fn/TABLE/t%2Fb.SQL"), u("slash")},
                                                  {u("fn/TABLE/tb.SQL"), u("plain")}, {u("q%22z/TABLE/t.SQL"), u("in_quoted")},
                                                  {u("qz/TABLE/t.SQL"), u("in_plain")}};
    for (const auto &[file, column] : holds) {
        QFile in(tmp.path() + u'/' + file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
        const QString text = QString::fromUtf8(in.readAll());
        EXPECT_EQ(text.count(u("CREATE TABLE")), 1) << text.toStdString();
        EXPECT_TRUE(text.contains(column)) << text.toStdString();
    }
}

// The schema of the sections test written as a file per object (a folder per kind), the files
// run one after another in one psql run, in the order the program writes the objects into one
// file with the later stages' kinds last: each file holds its object's whole script,
// definition, rows and then its keys, so every table's rows come back by column name and every
// sequence hands out its next value, and the table under row security comes with its
// policies; what fails is only what names an object of a later file or one the output names
// as not written (its closing message as for one file). Then each table's own script with its
// rows (one table selected, one file), run in the order of what they stand on: no error, the
// rows by column name, the policies.
TEST_F(ScriptRoundTripTest, AFilePerObjectAndEachTablesOwnScriptBringBackEveryRow)
{
    exec(QString::fromUtf8(kSectionRoles));
    exec(QString::fromUtf8(kSectionCases));
    RowsOptions(false);
    QTemporaryDir tmp;
    TfrmObject *f = Open(u("ts"));
    ASSERT_NE(f, nullptr);
    Pick(f, 1, {});
    TScriptPlan plan;
    plan.Path = tmp.path() + u("/files/");
    plan.Dir = true;
    plan.TypesFirst = false;
    // The files in the order the program writes the objects into one file, the later stages'
    // kinds (indexes, triggers, constraints, rules) after all others: each file is whole, so
    // only in such an order can a trigger's file not fire on another file's rows.
    QList<int> order = f->ScriptOrderOf(f->lstObject->SelectedRows());
    std::stable_partition(order.begin(), order.end(), [f](int r) {
        return !QList<int>{46, 57, 66, 127}.contains(f->lstObject->Model()->Row(r).ImageIndex);
    });
    QStringList inOrder;
    const TObjectListModel *m = f->lstObject->Model();
    for (int r : order) {
        const TListObject o = ListObjectOf(m->Row(r).Caption, m->Row(r).ImageIndex, m->Row(r).SubItems);
        const QString typeName = m->SubItem(r, kSubTypeName).isEmpty() ? NameOfObjectType(o.Type) : m->SubItem(r, kSubTypeName);
        const QString path = ScriptFilePath(plan, o.Schema, typeName, ScriptFileName(o.Name, QString()));
        if (!inOrder.contains(path))
            inOrder << path;
    }
    EXPECT_EQ(SortedLines(Script(f, plan.Path)), [] { QStringList l = kSectionsMessage; l.sort(); return l; }());
    f->close();
    Flush();
    EXPECT_FALSE(QFile::exists(plan.Path + u("ts/INDEX/reading_totals_ix.SQL"))) << "the view's index is not written";
    QString all;
    for (const QString &path : inOrder) {
        QFile in(path);
        if (in.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(in.readAll());
    }
    // The tree's file: its definition, its rows, then its key.
    {
        QFile in(plan.Path + u("ts/TABLE/tree.SQL"));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QString tree = QString::fromUtf8(in.readAll());
        EXPECT_LT(tree.indexOf(u("CREATE TABLE")), tree.indexOf(u("INSERT INTO")));
        EXPECT_LT(tree.lastIndexOf(u("INSERT INTO")), tree.indexOf(u("FOREIGN KEY"))) << tree.toStdString();
    }
    const QString file = tmp.path() + u("/files.sql");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(all.toUtf8());
    }
    QStringList errors;
    const QString copy = Replay(file, u("ts"), QString::fromUtf8(kSectionSchema), &errors);
    // What spans two files fails where it names the later one (a key to a table made after
    // it, a serial's sequence naming its table, a default calling a function made after it),
    // and what needs what the output does not write: nothing else.
    for (const QString &e : errors)
        EXPECT_TRUE(e.contains(u("does not exist"))) << e.toStdString() << "\n" << all.toStdString();
    EXPECT_EQ(SectionRows(copy), SectionRows(database())) << all.toStdString();
    EXPECT_EQ(NextValues(copy, u("ts")), NextValues(database(), u("ts")));
    EXPECT_EQ(Policies(copy, u("ts")), Policies(database(), u("ts")));
    for (const char *role : {"ts_keeper", "ts_clerk"})
        EXPECT_EQ(VisibleRows(copy, u(role)), VisibleRows(database(), u(role))) << role;

    // Each table's own script with its rows, into one file each.
    const QStringList tables = {u("department"), u("manager"), u("tree"), u("legacy"), u("person"), u("employee"),
                                u("contractor"), u("ints"), u("ints_child"), u("nothing"), u("booking"), u("gen"),
                                u("guarded")};
    RowsOptions(true);
    TScriptOption::Global().Grant = false;
    f = Open(u("ts"));
    ASSERT_NE(f, nullptr);
    QString scripts;
    for (const QString &table : tables) {
        SCOPED_TRACE(table.toStdString());
        const QString own = tmp.path() + u("/") + table + u(".sql");
        Pick(f, 45, {table});
        ASSERT_EQ(int(f->lstObject->SelectedRows().size()), 1);
        Script(f, own);
        QFile in(own);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        scripts += QString::fromUtf8(in.readAll());
    }
    f->close();
    Flush();
    const QString ownFile = tmp.path() + u("/tables.sql");
    {
        QFile out(ownFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(scripts.toUtf8());
    }
    errors.clear();
    const QString tablesCopy = Replay(ownFile, u("ts"), QString::fromUtf8(kSectionSchema), &errors);
    // Only the department's key to the manager, whose table comes after it in any order, and
    // the key's comment.
    ASSERT_EQ(errors.size(), 2) << errors.join(u("\n")).toStdString() << "\n" << scripts.toStdString();
    EXPECT_TRUE(errors.at(0).contains(u("does not exist")) && errors.at(0).contains(u("manager"))) << errors.at(0).toStdString();
    EXPECT_TRUE(errors.at(1).contains(u("department_manager_fk"))) << errors.at(1).toStdString();
    const QMap<QString, QString> original = RowsByName(database(), u("ts")), copied = RowsByName(tablesCopy, u("ts"));
    for (const QString &table : tables)
        EXPECT_EQ(copied.value(table), original.value(table)) << table.toStdString();
    // The table under row security with its policies; its owner reads its rows as before (the
    // clerk's privileges were left out of these scripts).
    EXPECT_EQ(Policies(tablesCopy, u("ts")), Policies(database(), u("ts")));
    EXPECT_EQ(VisibleRows(tablesCopy, u("ts_keeper")), u("1,2"));
}

// The sample database's every object of every kind (the database node's list of a fresh copy,
// the tree showing the sample's own schemas, Ctrl+A), with the rows, into one file, run once by
// psql into an empty database: no error. The closing message names exactly what the output
// does not write: the domains and the extensions the tables and indexes use, and the
// materialised view's index, left out with its view (its query rule is not listed). The file
// begins with what the object list does not hold: the schemas' own scripts (the schema
// editor's) and the domains (made from the catalog here, as the message asks); the extensions
// are made first. Before, the test deselected the view's index and rule, which were written and
// refused.
TEST_F(ScriptRoundTripTest, TheSamplesAllKindsFileRunsOnceWithoutAnError)
{
    testsupport::TOptionsGuard options;
    const testdb::Params &p = testdb::params();
    const QString sample = testdb::copySampleDatabase(u("vantor_allkinds"));
    ASSERT_FALSE(sample.isEmpty());
    const auto dropSample = qScopeGuard([&] { testdb::dropDatabase(sample); });
    RowsOptions(true);
    TScriptOption::Global().SameName = false; // the output continues the file begun here
    // The tree shows the sample's own schemas (public holds its extensions' objects only).
    const QStringList own = {u("Archive"), u("hr"), u("inventory"), u("reporting"), u("sales"), u("経理")};
    {
        TkdRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(ObjectTreeKey(sample), true));
        reg.WriteInteger(u("Disp"), 2);
        reg.CloseKey();
    }
    WriteStoredSchemas(sample, own);
    QTemporaryDir tmp;
    const QString file = tmp.path() + u("/sample.sql");
    TfrmObject *f = TfrmObject::Create({p.host, p.port, sample, u("public"), p.user, p.password});
    ASSERT_NE(f, nullptr);
    Flush();
    testdb::ConnPtr c = testdb::connect(sample);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        TScriptSink sink(&out, GetFileEncoding());
        for (const QString &schemaName : own)
            ASSERT_TRUE(f->OutputScript(4, QString(), schemaName, sink)) << schemaName.toStdString();
        sink.WriteLines({testdb::scalar(
            c.get(), u("SELECT string_agg(format('CREATE DOMAIN %I.%I AS %s%s%s %s;', n.nspname, t.typname, "
                       "format_type(t.typbasetype, t.typtypmod), coalesce(' DEFAULT ' || t.typdefault, ''), "
                       "CASE WHEN t.typnotnull THEN ' NOT NULL' ELSE '' END, coalesce((SELECT string_agg(format('CONSTRAINT %I %s', "
                       "k.conname, pg_get_constraintdef(k.oid)), ' ') FROM pg_constraint k WHERE k.contypid = t.oid), '')), chr(10)) "
                       "FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace WHERE t.typtype = 'd' "
                       "AND n.nspname NOT LIKE 'pg\\_%' AND n.nspname NOT IN ('information_schema', 'public')"))});
    }
    Pick(f, 1, {});
    EXPECT_GE(int(f->lstObject->SelectedRows().size()), 100);
    // Every row, the materialised view's index among them (the list shows no view's query
    // rule): the output leaves the index out with its view, and names it and what the written
    // objects need that it does not write.
    EXPECT_EQ(SortedLines(Script(f, file)),
              (QStringList{u("reporting.monthly_sales_key (マテリアライズドビュー reporting.monthly_sales)"),
                           u("スクリプトが出力されました。"), u("ドメイン hr.\"郵便番号\""), u("ドメイン sales.email_address"),
                           u("ドメイン sales.money_amount"),
                           u("マテリアライズドビューは出力されないため、そのインデックスも出力されませんでした: 1 個"),
                           u("出力したオブジェクトが必要とする、出力されないオブジェクト(スクリプトを実行する前に作成して下さい): 5 個"),
                           u("拡張 btree_gist"), u("拡張 pg_trgm")}));
    const QString text = Written(f, file);
    EXPECT_TRUE(text.contains(u("CREATE DOMAIN sales.money_amount")));
    EXPECT_FALSE(text.contains(u("_RETURN"))) << "a view's rule comes with the view";
    EXPECT_FALSE(text.contains(u("INDEX monthly_sales_key"))) << "the materialised view's index is not written";
    EXPECT_TRUE(text.contains(u("\r\n--   reporting.monthly_sales_key (マテリアライズドビュー reporting.monthly_sales)\r\n")));
    const QString extensions = testdb::scalar(c.get(), u("SELECT string_agg(format('CREATE EXTENSION %I WITH SCHEMA %I', e.extname, "
                                                         "n.nspname), ';') FROM pg_extension e JOIN pg_namespace n "
                                                         "ON n.oid = e.extnamespace WHERE e.extname <> 'plpgsql'"));
    QStringList errors;
    Replay(file, u("public"), extensions, &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u("\n")).toStdString();
}

// ---- a file per object with the rows in data files ----------------------------------------

// The outputs of a schema in steps, each continuing the files of the one before: every object
// but the indexes and triggers, then the indexes, then the triggers. A key of the first output
// needs a unique index of the second (assignment's key to the manager's names), and the
// triggers of the third must not fire on the first one's rows.
const QList<int> kStepped[] = {{-46, -57}, {46}, {57}};

// The files an output names in its order file (its lines "./path"), in their order, as paths.
QStringList RunOrder(const QString &folder)
{
    QFile in(folder + u("/_RUN_ORDER.TXT"));
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << "no order file in " << folder.toStdString();
    QStringList files;
    for (const QString &line : QString::fromUtf8(in.readAll()).split(u'\n'))
        if (line.startsWith(u("./")))
            files << QDir(folder).absoluteFilePath(line.mid(2));
    return files;
}

QString TextOf(const QString &path)
{
    QFile in(path);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
    QByteArray bytes = in.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

// The closing message of the script output command into `target` (a file, or a folder for a
// file per object) through the options dialog, whatever it says.
QString OutputTo(TfrmObject *f, const QString &target, QStringList &boxes)
{
    boxes.clear();
    OnModalDialog<TfrmScriptOption>([target](TfrmScriptOption *d) {
        d->txtDir->setText(target);
        d->btnOk->click();
    });
    f->Action(u("actScript"))->trigger();
    Flush();
    return boxes.value(boxes.size() - 1);
}

// The script output into `folder` (a file per object) through the options dialog: it reports
// success and names the order file. Returns the closing message.
QString ScriptApart(TfrmObject *f, const QString &folder, QStringList &boxes)
{
    const QString text = OutputTo(f, folder, boxes);
    EXPECT_TRUE(text.startsWith(u("スクリプトが出力されました。"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(QDir(folder).absoluteFilePath(u("_RUN_ORDER.TXT"))))) << text.toStdString();
    return text;
}

// The schema of the sections test as a file per object (a folder per schema and kind) with the
// rows in data files (データ: 別フォルダに出力, a file per table, and 別ファイルに出力, one file
// per schema), through the object list's output and its options dialog: every kind at once,
// and in the steps above, by three outputs that continue the folder's files. The closing
// messages name the order file and, as for one file, exactly what the output does not write;
// the materialised view's index gets no file, and what an object needs that the output does
// not write heads that object's file. The files the output names in its order file,
// run once each in that order by psql into an empty database: errors only of what the output
// does not write, the dump entry by entry, every table's rows by column name, every sequence's
// next value, the policies and the rows each role reads, no trigger fired on the rows. Each
// table's own file holds its definition only; the rows are in the data files and the keys,
// NOT VALID checks, indexes, row security, policies and triggers of every object in the one
// file run after them. Before, each table's file held
// its keys and NOT VALID constraints right after its definition while its rows were in the
// data file: no order of the files kept the rows (the tree's children, the rows older than a
// NOT VALID check or key), and data loaded after every file went through the triggers.
TEST_F(ScriptRoundTripTest, RowsInDataFilesComeBackThroughTheFilesInTheOrderTheOutputNames)
{
    exec(QString::fromUtf8(kSectionRoles));
    exec(QString::fromUtf8(kSectionCases));
    struct Case {
        const char *What;
        int Mode;
        bool Stepped; // in the steps above, each output continuing the files; else every kind at once
        const char *TreeData; // the tree's rows' data file
    };
    const Case cases[] = {
        {"a data file per table, every kind", 1, false, "ts/DATA/tree.SQL"},
        {"one data file, every kind", 2, false, "ts/_DATA.SQL"},
        {"a data file per table, in steps", 1, true, "ts/DATA/tree.SQL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        RowsOptions(false);
        TScriptOption &so = TScriptOption::Global();
        so.InsertMode = c.Mode;
        so.SameName = !c.Stepped;
        QTemporaryDir tmp;
        const QString folder = tmp.path() + u("/files/");
        TfrmObject *f = Open(u("ts"));
        ASSERT_NE(f, nullptr);
        // The lines of the closing messages (of the steps together).
        QSet<QString> said;
        if (!c.Stepped) {
            Pick(f, 1, {});
            for (const QString &line : ScriptApart(f, folder, Boxes).split(u("\r\n")))
                said.insert(line);
        }
        for (const QList<int> &step : c.Stepped ? QList<QList<int>>(std::begin(kStepped), std::end(kStepped)) : QList<QList<int>>()) {
            SCOPED_TRACE(step.first());
            PickStep(f, step);
            ASSERT_GE(int(f->lstObject->SelectedRows().size()), 2);
            for (const QString &line : ScriptApart(f, folder, Boxes).split(u("\r\n")))
                said.insert(line);
        }
        f->close();
        Flush();
        QSet<QString> named(kSectionsMessage.begin(), kSectionsMessage.end());
        named << u("ファイルは次のファイルに記した順に実行して下さい。")
              << QDir::toNativeSeparators(QDir(folder).absoluteFilePath(u("_RUN_ORDER.TXT")));
        EXPECT_EQ(said, named) << "what the output does not write, named as for one file";
        EXPECT_FALSE(QFileInfo::exists(folder + u("ts/INDEX/reading_totals_ix.SQL"))) << "the view's index is not written";
        const QStringList order = RunOrder(folder);
        const QString tree = folder + u("ts/TABLE/tree.SQL"), data = folder + u(c.TreeData),
                      later = folder + u("_POST_DATA.SQL");
        ASSERT_TRUE(order.contains(tree) && order.contains(data) && order.contains(later)) << order.join(u("\n")).toStdString();
        EXPECT_LT(order.indexOf(tree), order.indexOf(data));
        EXPECT_EQ(order.last(), later) << "no grant files: the privileges stand in the scripts";
        EXPECT_TRUE(order.contains(folder + u("ts/FUNCTION/next_no.SQL"))) << order.join(u("\n")).toStdString();
        EXPECT_EQ(order.size(), QSet<QString>(order.begin(), order.end()).size());
        for (const QString &file : order)
            EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        // What each file holds.
        const QString treeText = TextOf(tree), legacyText = TextOf(folder + u("ts/TABLE/legacy.SQL")), laterText = TextOf(later);
        EXPECT_TRUE(treeText.contains(u("CREATE TABLE"))) << treeText.toStdString();
        for (const char *notThere : {"INSERT INTO", "FOREIGN KEY", "CREATE INDEX"})
            EXPECT_FALSE(treeText.contains(u(notThere))) << notThere << "\n" << treeText.toStdString();
        EXPECT_FALSE(legacyText.contains(u("NOT VALID"))) << legacyText.toStdString();
        EXPECT_TRUE(TextOf(data).contains(u("INSERT INTO ts.tree (id, parent, label) VALUES(")));
        for (const char *there : {"FOREIGN KEY (parent) REFERENCES", "ADD CONSTRAINT legacy_v_positive", "CREATE TRIGGER reading_bump",
                                  "DISABLE TRIGGER reading_log", "CREATE INDEX tree_label_ix", "ALTER COLUMN no SET DEFAULT",
                                  "CREATE POLICY guarded_own ON ts.guarded", "CREATE POLICY \"guarded limit\" ON ts.guarded",
                                  "ENABLE ROW LEVEL SECURITY", "FORCE ROW LEVEL SECURITY"})
            EXPECT_EQ(laterText.count(u(there)), 1) << there << "\n" << laterText.toStdString();
        const QString guardedText = TextOf(folder + u("ts/TABLE/guarded.SQL"));
        EXPECT_TRUE(guardedText.contains(u("CREATE TABLE"))) << guardedText.toStdString();
        EXPECT_FALSE(guardedText.contains(u("POLICY")) || guardedText.contains(u("ROW LEVEL SECURITY"))) << guardedText.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder + u("ts/TRIGGER/reading_bump.SQL"))) << "a trigger's script is all later statements";
        // What an object needs and the output does not write heads that object's file.
        const QString needs = u("-- このスクリプトが必要とする、出力されなかったオブジェクト(実行する前に作成して下さい):\r\n");
        for (const auto &[path, named] :
             {std::pair{"ts/TABLE/amount_log.SQL", needs + u("--   ドメイン ts.positive_amount\r\n--   照合順序 ts.plain_c\r\n")},
              std::pair{"ts/VIEW/reading_report.SQL", kAfterTheScriptHead + u("\r\n--   マテリアライズドビュー ts.reading_totals\r\n")}}) {
            const QString head = TextOf(folder + u(path));
            EXPECT_TRUE(head.startsWith(named + u("CREATE "))) << path << "\n" << head.toStdString();
        }
        EXPECT_FALSE(treeText.contains(u("-- このスクリプト"))) << treeText.toStdString();

        ReplaySections(order, order.join(u("\n")));
    }
}

// The closing message's lines that name what an output left out as already in the files.
QStringList WrittenBeforeLines(const QString &message)
{
    const QStringList lines = message.split(u("\r\n"));
    const qsizetype at = lines.indexOf(QRegularExpression(u("^出力先のファイルに以前の出力で書かれているため、出力しなかったオブジェクト.*")));
    if (at < 0)
        return {};
    const int count = QRegularExpression(u(": (\\d+) 個$")).match(lines.at(at)).captured(1).toInt();
    return lines.mid(at + 1, count);
}

// The schema of the sections test output twice, every kind at once, into one folder (a file
// per object, the rows in one data file or in a data file per table) and into one file. With
// the overwrite option (上書き) the second output's files are its own: the data file, the file
// of the later statements and the order file start afresh together. Without it the second
// output finds what the first wrote in the record at the end of the files it continues,
// writes none of it again, names it in its closing message and leaves the files as they
// were. Either way the files the order file names (or the one file), run once each by psql
// into an empty database, give only the errors of what the output does not write, the same
// schema and every table's rows once, as stored, no trigger fired. Before, with 上書き the
// second output continued _DATA.SQL and _POST_DATA.SQL while the order file started afresh:
// the keyless tables (the inheritance tree, the partitions) came back with every row twice and
// the tables with a key refused their later keys; without it every definition, row and later
// statement stood twice in its file.
TEST_F(ScriptRoundTripTest, ASecondOutputIntoTheSameFilesNeverDoublesARow)
{
    exec(QString::fromUtf8(kSectionRoles));
    exec(QString::fromUtf8(kSectionCases));
    struct Case {
        const char *What;
        bool OneFile;
        int Mode; // the rows' data files: 1 a file per table, 2 one file per schema
        bool Replace;
    };
    const Case cases[] = {
        {"one data file, 上書き", false, 2, true},
        {"a data file per table, 上書き", false, 1, true},
        {"one data file, continued", false, 2, false},
        {"a data file per table, continued", false, 1, false},
        {"one file, 上書き", true, 0, true},
        {"one file, continued", true, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        RowsOptions(c.OneFile);
        TScriptOption &so = TScriptOption::Global();
        so.InsertMode = c.Mode;
        so.SameName = c.Replace;
        QTemporaryDir tmp;
        const QString target = c.OneFile ? tmp.path() + u("/ts.sql") : tmp.path() + u("/files/");
        TfrmObject *f = Open(u("ts"));
        ASSERT_NE(f, nullptr);
        QStringList messages;
        QMap<QString, QByteArray> first;
        for (int n = 0; n < 2; ++n) {
            Pick(f, 1, {});
            messages << OutputTo(f, target, Boxes);
            if (n == 0) {
                QDirIterator it(tmp.path(), QDir::Files, QDirIterator::Subdirectories);
                while (it.hasNext()) {
                    const QString file = it.next();
                    QFile in(file);
                    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
                    first.insert(file, in.readAll());
                }
            }
        }
        f->close();
        Flush();
        EXPECT_TRUE(messages.at(0).startsWith(u("スクリプトが出力されました。"))) << messages.at(0).toStdString();
        EXPECT_TRUE(WrittenBeforeLines(messages.at(0)).isEmpty());
        if (c.Replace) {
            EXPECT_EQ(messages.at(1), messages.at(0));
        } else {
            // Every object the first output wrote, named once; the files as they were.
            EXPECT_TRUE(messages.at(1).startsWith(u("スクリプトは出力されませんでした。"))) << messages.at(1).toStdString();
            const QStringList named = WrittenBeforeLines(messages.at(1));
            for (const char *object : {"ts.tree", "ts.department", "ts.next_no", "ts.reading", "ts.tree_label_ix",
                                       "ts.reading_report", "ts.department_manager_fk"})
                EXPECT_EQ(named.count(u(object)), 1) << object << "\n" << messages.at(1).toStdString();
            QDirIterator it(tmp.path(), QDir::Files, QDirIterator::Subdirectories);
            QStringList files;
            while (it.hasNext()) {
                const QString file = it.next();
                files << file;
                QFile in(file);
                EXPECT_TRUE(in.open(QIODevice::ReadOnly));
                EXPECT_EQ(in.readAll(), first.value(file)) << file.toStdString();
            }
            EXPECT_EQ(files.size(), first.size());
        }
        const QStringList run = c.OneFile ? QStringList{target} : RunOrder(target);
        ReplaySections(run, run.join(u("\n")));
    }
}

// The check that tells whether any object a file's record names is still in the database, entry
// by entry for each kind the record names (tables with their indexes, indexes, views, sequences,
// routines with their argument types, types, triggers, rules and constraints with their tables,
// quoted names among them), present and gone; an entry whose name the record escaped counts as
// there, gone or not.
TEST_F(ScriptRoundTripTest, ARecordsEntriesAreFoundInTheDatabaseKindByKind)
{
    exec(u("CREATE SCHEMA rx; CREATE TABLE rx.\"T t\" (id int CONSTRAINT \"C k\" CHECK (id > 0));"
           "CREATE INDEX ix ON rx.\"T t\" (id); CREATE VIEW rx.v AS SELECT 1 AS x; CREATE SEQUENCE rx.s;"
           "CREATE TYPE rx.\"My Type\" AS (a int); CREATE FUNCTION rx.f(integer, text) RETURNS int LANGUAGE sql AS 'SELECT 1';"
           "CREATE FUNCTION rx.tf() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';"
           "CREATE TRIGGER \"Tg\" BEFORE INSERT ON rx.\"T t\" FOR EACH ROW EXECUTE FUNCTION rx.tf();"
           "CREATE RULE r1 AS ON UPDATE TO rx.\"T t\" DO ALSO NOTIFY x;"));
    const struct {
        int Type;
        const char *Name, *Table, *Args;
        bool With;
        bool Present, Gone; // what the check says of the object, and of one of another name
    } cases[] = {
        {45, "T t", "", "", true, true, false},  {46, "ix", "", "", false, true, false},
        {47, "v", "", "", false, true, false},   {58, "s", "", "", false, true, false},
        {52, "f", "", "integer,pg_catalog.text", false, true, false},
        {55, "My Type", "", "", false, true, false}, {57, "Tg", "T t", "", false, true, false},
        {127, "r1", "T t", "", false, true, false},  {66, "C k", "T t", "", false, true, false},
        {45, "a */ b", "", "", false, true, true},
    };
    const auto exists = [&](const QStringList &entries) {
        const QStringList p = RecordedObjectsParams(entries);
        QString sql = RecordedObjectsExistSQL();
        sql.replace(u(":KINDS"), QuoteLiteral(p[0])).replace(u(":NAMES"), QuoteLiteral(p[1])).replace(u(":TABLES"), QuoteLiteral(p[2]));
        return scalar(sql) == u("t");
    };
    for (const auto &c : cases) {
        const QString name = u(c.Name);
        SCOPED_TRACE(ScriptRecordEntry(c.Type, u("rx"), name, u(c.Table), u(c.Args), c.With).toStdString());
        EXPECT_EQ(exists({ScriptRecordEntry(c.Type, u("rx"), name, u(c.Table), u(c.Args), c.With)}), c.Present);
        EXPECT_EQ(exists({ScriptRecordEntry(c.Type, u("rx"), name + u("2"), u(c.Table), u(c.Args), c.With)}), c.Gone);
    }
    // A file whose record names one object still there is kept whole.
    EXPECT_TRUE(exists({ScriptRecordEntry(45, u("rx"), u("gone"), QString(), QString()),
                        ScriptRecordEntry(46, u("rx"), u("ix"), QString(), QString())}));
}

// A file per object (the rows in each table's script, in a data file per table, in one data
// file) with the overwrite option (上書き), output twice into one folder with a table dropped
// between the outputs: the second output renames the dropped table's files (".old"), names them
// in its closing message, and leaves alone a file of the folder it never wrote. The file of a
// table still there that the second output does not select stays with the rows in the script;
// with the rows in data files it is renamed too (the order file, the data files and the later
// statements are the second output's own). Replayed as the order file says, and as the folder
// holds (every file but the renamed ones), the copy has no dropped table. Before, the dropped
// table's file stood beside the second output's files, and a replay of the folder made the table
// again with its rows.
TEST_F(ScriptRoundTripTest, AFilePerObjectWrittenAgainLeavesNoFileOfADroppedTable)
{
    const char *const mode[] = {"the rows in the script", "a data file per table", "one data file"};
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE(mode[m]);
        exec(u("DROP SCHEMA IF EXISTS fs CASCADE; CREATE SCHEMA fs;"
               "CREATE TABLE fs.keep (id int PRIMARY KEY, v text); INSERT INTO fs.keep VALUES (1, 'k');"
               "CREATE TABLE fs.gone (id int PRIMARY KEY, v text); INSERT INTO fs.gone VALUES (2, 'g');"
               "CREATE TABLE fs.\"Other\" (id int); INSERT INTO fs.\"Other\" VALUES (3);"
               "CREATE TABLE fs.stay (id int); INSERT INTO fs.stay VALUES (4)"));
        RowsOptions(false);
        TScriptOption::Global().InsertMode = m;
        QTemporaryDir tmp;
        const QString folder = tmp.path() + u("/out/");
        TfrmObject *f = Open(u("fs"));
        ASSERT_NE(f, nullptr);
        Pick(f, 45, {}, u("fs"));
        ASSERT_EQ(f->lstObject->SelectedRows().size(), 4);
        const QString first = OutputTo(f, folder, Boxes);
        EXPECT_TRUE(first.startsWith(u("スクリプトが出力されました。"))) << first.toStdString();
        EXPECT_FALSE(first.contains(u("名前を変更しました"))) << first.toStdString();
        // A file of the user's beside the tables' files, and the files of the table to be dropped.
        const QString tables = QDir(folder).absoluteFilePath(u("fs/TABLE"));
        ASSERT_TRUE(QFileInfo(tables + u("/GONE.SQL")).isFile() || QFileInfo(tables + u("/gone.SQL")).isFile())
            << QDir(tables).entryList().join(u(" ")).toStdString();
        const QString memo = tables + u("/memo.sql");
        {
            QFile out(memo);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("-- テーブル fs.gone\nSELECT 1;\n");
        }
        QStringList goneFiles;
        QDirIterator all(folder, QDir::Files, QDirIterator::Subdirectories);
        while (all.hasNext()) {
            const QString file = all.next();
            if (QFileInfo(file).baseName().compare(u("gone"), Qt::CaseInsensitive) == 0)
                goneFiles << QDir::cleanPath(file);
        }
        ASSERT_FALSE(goneFiles.isEmpty());
        exec(u("DROP TABLE fs.gone"));
        Pick(f, 45, {u("keep"), u("Other")}, u("fs"));
        ASSERT_EQ(f->lstObject->SelectedRows().size(), 2);
        const QString second = OutputTo(f, folder, Boxes);
        f->close();
        Flush();
        EXPECT_TRUE(second.startsWith(u("スクリプトが出力されました。"))) << second.toStdString();
        for (const QString &file : goneFiles) {
            EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
            EXPECT_TRUE(QFileInfo(file + u(".old")).isFile()) << file.toStdString();
            EXPECT_TRUE(second.contains(QDir::toNativeSeparators(file) + u(" → ") + QDir::toNativeSeparators(file + u(".old"))))
                << second.toStdString();
        }
        EXPECT_EQ(TextOf(memo), u("-- テーブル fs.gone\nSELECT 1;\n")) << "a file the program never wrote stays";
        // The folder as it holds: every file but the renamed ones, the definitions first.
        QStringList held;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (!file.endsWith(u(".old")) && !file.endsWith(u(".TXT")))
                held << file;
        }
        std::sort(held.begin(), held.end(), [](const QString &a, const QString &b) {
            const bool la = a.endsWith(u("_POST_DATA.SQL")) || a.contains(u("/DATA/")) || a.endsWith(u("_DATA.SQL"));
            const bool lb = b.endsWith(u("_POST_DATA.SQL")) || b.contains(u("/DATA/")) || b.endsWith(u("_DATA.SQL"));
            const bool pa = a.endsWith(u("_POST_DATA.SQL")), pb = b.endsWith(u("_POST_DATA.SQL"));
            return std::tie(la, pa, a) < std::tie(lb, pb, b);
        });
        QList<QStringList> replays = {held};
        if (m > 0)
            replays << RunOrder(folder);
        for (const QStringList &files : replays) {
            SCOPED_TRACE(files.join(u("\n")).toStdString());
            const QString copy = ReplayFiles(files, u("fs"), u("CREATE SCHEMA fs"));
            testdb::ConnPtr c = testdb::connect(copy);
            EXPECT_EQ(testdb::scalar(c.get(), u("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class "
                                                "WHERE relnamespace = 'fs'::regnamespace AND relkind = 'r'")),
                      m == 0 && files == held ? u("Other,keep,stay") : u("Other,keep"));
            EXPECT_EQ(testdb::scalar(c.get(), u("SELECT string_agg(id::text, ',' ORDER BY id) FROM fs.keep")), u("1"));
        }
    }
}

// Kind by kind into one folder (a file per object, the rows in data files) and into one file,
// with the tables' scripts holding their indexes (インデックス): every kind but the indexes and
// the triggers, then the indexes, then the triggers, each output continuing the files. The
// output of the indexes finds in the record at the end of the files that the tables' scripts
// wrote them and names them instead of writing them again; one run as the order file says
// gives only the errors of what the output does not write. Before, the indexes stood twice and
// the second of each was refused ("already exists").
TEST_F(ScriptRoundTripTest, KindByKindTheIndexesTheTablesWroteAreNotWrittenAgain)
{
    exec(QString::fromUtf8(kSectionRoles));
    exec(QString::fromUtf8(kSectionCases));
    for (const bool oneFile : {false, true}) {
        SCOPED_TRACE(oneFile ? "one file" : "a file per object");
        RowsOptions(oneFile);
        TScriptOption &so = TScriptOption::Global();
        so.InsertMode = oneFile ? 0 : 2;
        so.SameName = false;
        so.Index = true;
        QTemporaryDir tmp;
        const QString target = oneFile ? tmp.path() + u("/ts.sql") : tmp.path() + u("/files/");
        TfrmObject *f = Open(u("ts"));
        ASSERT_NE(f, nullptr);
        QStringList named;
        for (const QList<int> &step : kStepped) {
            SCOPED_TRACE(step.first());
            PickStep(f, step);
            named += WrittenBeforeLines(OutputTo(f, target, Boxes));
        }
        f->close();
        Flush();
        named.sort();
        EXPECT_EQ(named, (QStringList{u("ts.manager_name_ux"), u("ts.tree_label_ix")}));
        const QStringList run = oneFile ? QStringList{target} : RunOrder(target);
        for (const QString &file : run)
            EXPECT_LE(TextOf(file).count(u("CREATE INDEX tree_label_ix")), 1) << file.toStdString();
        ReplaySections(run, run.join(u("\n")));
    }
}

// The same schema with its rows into ONE file in the steps above, each output continuing the
// file after its time changed (as after the program was started again, or the file copied
// away and back): each output takes the later statements of the earlier ones off the file's
// end, found in the file itself, and puts them back after its own definitions, with its own,
// stage by stage (the policies and row security of the first among them); the comment lines
// naming what each output does not write stay where that output began. One psql run: errors
// only of what the output does not write, the same schema, rows and policies, no trigger
// fired. Before,
// the earlier output's later statements were held in the running program only (and only
// while the file's size and time were unchanged): after a restart they stayed mid-file, and
// the key to the manager's names stood before the unique index it needs.
TEST_F(ScriptRoundTripTest, AFileContinuedKindByKindKeepsTheLaterStatementsAtItsEndAcrossRuns)
{
    exec(QString::fromUtf8(kSectionRoles));
    exec(QString::fromUtf8(kSectionCases));
    RowsOptions(true);
    TScriptOption::Global().SameName = false;
    TScriptOption::Global().Index = false;
    QTemporaryDir tmp;
    const QString file = tmp.path() + u("/ts.sql");
    TfrmObject *f = Open(u("ts"));
    ASSERT_NE(f, nullptr);
    QDateTime stamp = QDateTime::currentDateTime().addDays(-1);
    for (const QList<int> &step : kStepped) {
        SCOPED_TRACE(step.first());
        PickStep(f, step);
        ASSERT_GE(int(f->lstObject->SelectedRows().size()), 2);
        Script(f, file);
        QFile touched(file);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        stamp = stamp.addSecs(60);
        ASSERT_TRUE(touched.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    const QString text = Written(f, file);
    SCOPED_TRACE(text.toStdString());
    for (const char *heading : {"-- ---- 制約 ----", "-- ---- 外部キー ----", "-- ---- トリガー ----", "-- ==== 後続の文ここまで ("})
        EXPECT_EQ(text.count(u(heading)), 1) << heading;
    ExpectLaterStatementsAfterTheRows(text);
    // What the first output needs heads the file; the second's (the view's index) stands where
    // it began, before the later statements taken off the end and written again.
    EXPECT_TRUE(text.startsWith(u("-- このスクリプトが必要とする、出力されなかったオブジェクト(実行する前に作成して下さい):\r\n")));
    for (const char *need : {"ドメイン ts.positive_amount", "照合順序 ts.plain_c", "マテリアライズドビュー ts.reading_totals",
                             "ts.reading_totals_ix (マテリアライズドビュー ts.reading_totals)"})
        EXPECT_EQ(text.count(u("\r\n--   %1\r\n").arg(u(need))), 1) << need;
    const qsizetype tail = text.indexOf(u("-- ==== 後続の文: すべての定義と行の後に実行します ===="));
    EXPECT_LT(text.indexOf(u("--   ts.reading_totals_ix")), tail);
    EXPECT_EQ(text.indexOf(u("--   "), tail), -1) << "no need comment among the later statements";
    ReplaySections({file}, text);
}

// The file encoding CP932 (the option's system code page) and rows, a comment and a name
// holding characters CP932 lacks (café, €5, an emoji), and characters glibc's CP932 writes as
// a look-alike's bytes (〜 U+301C as those of ～ U+FF5E, −, ‖, ¢, ¬, —) in a table written
// before those, and CP932's user-defined characters (U+E000 to U+E757: glibc writes them,
// PostgreSQL's SJIS refuses every statement holding one) in rows and a comment: into one
// file, and as a file per object with the rows in data files. A file
// that holds such a character is UTF-8 with its mark from its first byte, what was written
// before the é included; the others stay CP932 without one (the look-alikes ～ － ∥ ￠ ￢
// themselves are CP932's own); the closing message names exactly the UTF-8 files. Each file
// run by psql in its encoding (UTF8 for the marked ones, SJIS for the others) gives the same
// rows and the same dump. Before, each character CP932 lacks became "?" ("caf?", "?5") and the
// output said it succeeded; then the look-alikes came back changed (5 of 6 rows and the
// comment) under a plain "スクリプトが出力されました。"; the user-defined characters stayed
// CP932, psql refused their rows and comment and the output said it succeeded.
TEST_F(ScriptRoundTripTest, CharactersCp932LacksMakeTheirScriptFileUtf8WithItsMarkNeverAQuestionMark)
{
    testsupport::TOptionsGuard options;
    exec(u("CREATE SCHEMA enc; CREATE TABLE enc.menu (id integer PRIMARY KEY, name text, \"price€\" text);"
           "INSERT INTO enc.menu VALUES (1, 'café', '€5'), (2, '😀', '日本'), (3, 'ソ表', NULL);"
           "COMMENT ON TABLE enc.menu IS 'メニュー €';"
           "CREATE TABLE enc.plain (id integer PRIMARY KEY, name text); INSERT INTO enc.plain VALUES (1, '表'), (2, '～－∥￠￢');"
           "COMMENT ON TABLE enc.plain IS '表示';"
           "CREATE TABLE enc.a_wave (id integer PRIMARY KEY, t text, \"範囲〜\" text);"
           "INSERT INTO enc.a_wave VALUES (1, '10〜20', 'a'), (2, '−5', 'b'), (3, '‖x‖', 'c'), (4, '¢9', 'd'),"
           " (5, '¬p', 'e'), (6, '表', '—');"
           "COMMENT ON TABLE enc.a_wave IS '波〜線';"
           "CREATE TABLE enc.b_rows (id integer PRIMARY KEY, t text); INSERT INTO enc.b_rows VALUES (1, '〜');"
           "CREATE TABLE enc.c_private (id integer PRIMARY KEY, t text);"
           "INSERT INTO enc.c_private VALUES (1, '\uE000'), (2, '表\uE757');"
           "COMMENT ON TABLE enc.c_private IS '外字\uE3AC';"));
    TkdOption::Global().Encoding = 0; // CP932
    QTemporaryDir tmp;
    const QByteArray mark("\xEF\xBB\xBF");
    const QString utf8Files = u("Shift_JIS で表せない文字を含むため、UTF-8 (BOM 付き) で出力したファイル: %1 個");
    {
        SCOPED_TRACE("one file");
        RowsOptions(true);
        const QString file = tmp.path() + u("/enc.sql");
        TfrmObject *f = Open(u("enc"));
        ASSERT_NE(f, nullptr);
        Pick(f, 1, {});
        EXPECT_EQ(Script(f, file).split(u("\r\n")).mid(1), (QStringList{utf8Files.arg(1), QDir::toNativeSeparators(file)}));
        f->close();
        Flush();
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        EXPECT_TRUE(bytes.startsWith(mark));
        const QString text = QString::fromUtf8(bytes.mid(3));
        for (const char *kept : {"'café'", "'€5'", "'😀'", "'ソ表'", "'メニュー €'", "price€", "'10〜20'", "'−5'", "'‖x‖'", "'¢9'",
                                 "'¬p'", "'—'", "'波〜線'", "範囲〜", "'～－∥￠￢'", "'\uE000'", "'表\uE757'", "'外字\uE3AC'"})
            EXPECT_TRUE(text.contains(u(kept))) << kept << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains(u("caf?"))) << text.toStdString();
        QStringList errors;
        const QString copy = ReplayFiles({file}, u("enc"), u("CREATE SCHEMA enc"), &errors, u("SJIS"));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u("\n")).toStdString();
        EXPECT_EQ(RowsByName(copy, u("enc")), RowsByName(database(), u("enc")));
        ExpectSameEntries(Dump(copy, u("enc")), Dump(database(), u("enc")));
    }
    {
        SCOPED_TRACE("a file per object, the rows in data files");
        RowsOptions(false);
        TScriptOption::Global().InsertMode = 1;
        const QString folder = tmp.path() + u("/files/");
        TfrmObject *f = Open(u("enc"));
        ASSERT_NE(f, nullptr);
        Pick(f, 45, {});
        const QString message = ScriptApart(f, folder, Boxes);
        f->close();
        Flush();
        const QStringList order = RunOrder(folder);
        const QMap<QString, bool> marked = {{u("enc/TABLE/menu.SQL"), true},    {u("enc/DATA/menu.SQL"), true},
                                            {u("enc/TABLE/plain.SQL"), false},  {u("enc/DATA/plain.SQL"), false},
                                            {u("enc/TABLE/a_wave.SQL"), true},  {u("enc/DATA/a_wave.SQL"), true},
                                            {u("enc/TABLE/b_rows.SQL"), false}, {u("enc/DATA/b_rows.SQL"), true},
                                            {u("enc/TABLE/c_private.SQL"), true}, {u("enc/DATA/c_private.SQL"), true}};
        QStringList named;
        for (auto it = marked.begin(); it != marked.end(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            ASSERT_TRUE(order.contains(folder + it.key()));
            QFile in(folder + it.key());
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            const QByteArray bytes = in.readAll();
            EXPECT_EQ(bytes.startsWith(mark), it.value());
            if (it.value())
                named << QDir::toNativeSeparators(folder + it.key());
            else if (it.key().contains(u("plain")))
                EXPECT_TRUE(bytes.contains(textcodec::encode(u("表"), "CP932"))) << "CP932 without a mark";
            EXPECT_FALSE(bytes.contains("caf?") || bytes.contains("'?")) << bytes.toStdString();
        }
        QStringList said = message.split(u("\r\n"));
        const qsizetype at = said.indexOf(utf8Files.arg(named.size()));
        ASSERT_GE(at, 0) << message.toStdString();
        said = said.mid(at + 1, named.size());
        said.sort();
        named.sort();
        EXPECT_EQ(said, named);
        QStringList errors;
        const QString copy = ReplayFiles(order, u("enc"), u("CREATE SCHEMA enc"), &errors, u("SJIS"));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u("\n")).toStdString();
        EXPECT_EQ(RowsByName(copy, u("enc")), RowsByName(database(), u("enc")));
        ExpectSameEntries(Dump(copy, u("enc")), Dump(database(), u("enc")));
    }
}

// Every file below Folder with its bytes.
QMap<QString, QByteArray> FilesUnder(const QString &Folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(Folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
        files.insert(file, in.readAll());
    }
    return files;
}

// The files of an output into `target` in an order one run of them takes: the one file, the
// files the order file names, or (a file per object, no order file) the tables' files first.
QStringList FilesToRun(const QString &target, bool oneFile, bool orderFile)
{
    if (oneFile)
        return {target};
    if (orderFile)
        return RunOrder(target);
    QStringList files = FilesUnder(target).keys();
    std::stable_partition(files.begin(), files.end(), [](const QString &file) { return file.contains(u("/TABLE/")); });
    return files;
}

// The file encoding CP932 (SHIFT-JIS), 上書き off, every object of a schema output twice into
// one folder or file: a keyless table and an inheritance child with rows, and an index whose
// comment holds a character CP932 lacks (〜), so that the file that holds the index's script
// turns UTF-8 with its mark: the file of the later statements (rows in data files), the index's
// own file (a file per object), the one file. The second output finds the record at the end of
// each file, writes nothing, names every object as already in the files and leaves every file
// as it was; the files run once each by psql in their encodings give every row once, the same
// dump and no error. Before, the record of a file that held only the later statements, right
// after the byte-order mark, was never found: the second output wrote every object again
// under 「スクリプトが出力されました。」, the keyless tables came back with each row twice and
// every CREATE of the second run failed "already exists".
TEST_F(ScriptRoundTripTest, ASecondShiftJisOutputFindsItsRecordInAFileThatTurnedUtf8)
{
    testsupport::TOptionsGuard options;
    exec(u("CREATE SCHEMA sj; CREATE TABLE sj.logbook (t text); INSERT INTO sj.logbook VALUES ('表'), ('a');"
           "CREATE TABLE sj.logpart (n integer) INHERITS (sj.logbook); INSERT INTO sj.logpart VALUES ('子', 1);"
           "CREATE INDEX logbook_t_ix ON sj.logbook (t); COMMENT ON INDEX sj.logbook_t_ix IS '検索用〜';"));
    TkdOption::Global().Encoding = 0; // CP932
    struct Case {
        const char *What;
        bool OneFile;
        int Mode; // the rows: 0 in the table's script, 1 a data file per table, 2 one data file
    };
    const Case cases[] = {
        {"a data file per table", false, 1},
        {"one data file", false, 2},
        {"a file per object with its rows", false, 0},
        {"one file", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        RowsOptions(c.OneFile);
        TScriptOption &so = TScriptOption::Global();
        so.InsertMode = c.Mode;
        so.SameName = false;
        so.Index = false;
        so.Grant = false;
        QTemporaryDir tmp;
        const QString target = c.OneFile ? tmp.path() + u("/sj.sql") : tmp.path() + u("/files/");
        TfrmObject *f = Open(u("sj"));
        ASSERT_NE(f, nullptr);
        QStringList messages;
        QMap<QString, QByteArray> first;
        for (int n = 0; n < 2; ++n) {
            Pick(f, 1, {});
            messages << OutputTo(f, target, Boxes);
            if (n == 0)
                first = FilesUnder(tmp.path());
        }
        f->close();
        Flush();
        EXPECT_TRUE(messages.at(0).startsWith(u("スクリプトが出力されました。"))) << messages.at(0).toStdString();
        EXPECT_TRUE(messages.at(1).startsWith(u("スクリプトは出力されませんでした。"))) << messages.at(1).toStdString();
        QStringList named = WrittenBeforeLines(messages.at(1));
        named.sort();
        EXPECT_EQ(named, (QStringList{u("sj.logbook"), u("sj.logbook_t_ix"), u("sj.logpart")})) << messages.at(1).toStdString();
        EXPECT_EQ(FilesUnder(tmp.path()), first) << "every file as the first output left it";
        const QStringList run = FilesToRun(target, c.OneFile, c.Mode != 0);
        bool marked = false;
        for (const QString &file : run)
            marked = marked || first.value(file).startsWith("\xEF\xBB\xBF");
        EXPECT_TRUE(marked) << "the file of the index's comment turned UTF-8";
        QStringList errors;
        const QString copy = ReplayFiles(run, u("sj"), u("CREATE SCHEMA sj"), &errors, u("SJIS"));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u("\n")).toStdString();
        EXPECT_EQ(RowsByName(copy, u("sj")), RowsByName(database(), u("sj")));
        ExpectSameEntries(Dump(copy, u("sj")), Dump(database(), u("sj")));
    }
}

// 上書き off, the tables' scripts with their indexes (インデックス): every object of a schema
// output into one file, into a folder with the rows in one data file, and as a file per object;
// then an index and a CHECK are added to the table and every object is output again into the
// same files. The second output names the table, its key and its first index as already in
// the files and writes the new index and check; the files run once each by psql give the
// source's dump and rows, with no error. Before, the new index and check were left out and
// named as already in the files, though no file held them: the copy lacked both.
TEST_F(ScriptRoundTripTest, AnIndexOrACheckAddedToATableAnEarlierOutputWroteIsWrittenNotClaimed)
{
    exec(u("CREATE SCHEMA ad; CREATE TABLE ad.item (id integer PRIMARY KEY, v integer); INSERT INTO ad.item VALUES (1, 5), (2, 7);"
           "CREATE INDEX item_v_ix ON ad.item (v);"));
    struct Case {
        const char *What;
        bool OneFile;
        int Mode; // the rows: 0 in the table's script, 2 one data file
    };
    const Case cases[] = {
        {"one file", true, 0},
        {"one data file", false, 2},
        {"a file per object with its rows", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        exec(u("DROP INDEX IF EXISTS ad.item_v_id_ix; ALTER TABLE ad.item DROP CONSTRAINT IF EXISTS item_v_positive;"));
        RowsOptions(c.OneFile);
        TScriptOption &so = TScriptOption::Global();
        so.InsertMode = c.Mode;
        so.SameName = false;
        so.Index = true;
        so.Grant = false;
        QTemporaryDir tmp;
        const QString target = c.OneFile ? tmp.path() + u("/ad.sql") : tmp.path() + u("/files/");
        TfrmObject *f = Open(u("ad"));
        ASSERT_NE(f, nullptr);
        Pick(f, 1, {});
        EXPECT_TRUE(OutputTo(f, target, Boxes).startsWith(u("スクリプトが出力されました。")));
        exec(u("CREATE INDEX item_v_id_ix ON ad.item (v, id); ALTER TABLE ad.item ADD CONSTRAINT item_v_positive CHECK (v > 0);"));
        Pick(f, 1, {});
        const QString second = OutputTo(f, target, Boxes);
        f->close();
        Flush();
        EXPECT_TRUE(second.startsWith(u("スクリプトが出力されました。"))) << second.toStdString();
        const QStringList named = WrittenBeforeLines(second);
        for (const char *before : {"ad.item", "ad.item_v_ix"})
            EXPECT_TRUE(named.contains(u(before))) << before << "\n" << second.toStdString();
        for (const char *added : {"ad.item_v_id_ix", "ad.item_v_positive"})
            EXPECT_FALSE(named.contains(u(added))) << added << "\n" << second.toStdString();
        QStringList errors;
        const QString copy = ReplayFiles(FilesToRun(target, c.OneFile, c.Mode != 0), u("ad"), u("CREATE SCHEMA ad"), &errors);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u("\n")).toStdString();
        EXPECT_EQ(RowsByName(copy, u("ad")), RowsByName(database(), u("ad")));
        ExpectSameEntries(Dump(copy, u("ad")), Dump(database(), u("ad")));
    }
}

// What the written objects need and the output does not write, to the end of each chain: a
// column of a domain over a domain names both domains; a view over a materialised view over
// another over a written table names both views. The domains, which stand on nothing of the
// output, are to be made before the script; the materialised views read a table the script
// makes, so the message and the file's head say to make them after it. The script, run
// after the domains were made, fails only at the view that reads them. Before, only the first
// of each chain was named (nc.item_code, nc.item_mv2), and the materialised view was to be
// made "before running the script", which its table made impossible.
TEST_F(ScriptRoundTripTest, WhatTheOutputNeedsIsNamedToTheEndOfEachChainAndWhenToMakeIt)
{
    exec(u("CREATE SCHEMA nc;"
           "CREATE DOMAIN nc.base_code AS text CHECK (VALUE <> '');"
           "CREATE DOMAIN nc.item_code AS nc.base_code CHECK (length(VALUE) < 10);"
           "CREATE TABLE nc.item (id integer PRIMARY KEY, code nc.item_code);"
           "INSERT INTO nc.item VALUES (1, 'a'), (2, 'b');"
           "CREATE MATERIALIZED VIEW nc.item_mv AS SELECT id, code FROM nc.item;"
           "CREATE MATERIALIZED VIEW nc.item_mv2 AS SELECT id FROM nc.item_mv;"
           "CREATE VIEW nc.item_report AS SELECT id FROM nc.item_mv2;"));
    RowsOptions(true);
    QTemporaryDir tmp;
    const QString file = tmp.path() + u("/nc.sql");
    TfrmObject *f = Open(u("nc"));
    ASSERT_NE(f, nullptr);
    Pick(f, 1, {});
    const QString before = u("出力したオブジェクトが必要とする、出力されないオブジェクト(スクリプトを実行する前に作成して下さい): 2 個");
    EXPECT_EQ(Script(f, file).split(u("\r\n")),
              (QStringList{u("スクリプトが出力されました。"), before, u("ドメイン nc.base_code"), u("ドメイン nc.item_code"),
                           kAfterTheScript.arg(2), u("マテリアライズドビュー nc.item_mv"), u("マテリアライズドビュー nc.item_mv2")}));
    const QString text = Written(f, file);
    EXPECT_EQ(text.split(u("\r\n")).mid(0, 6),
              (QStringList{u("-- このスクリプトが必要とする、出力されなかったオブジェクト(実行する前に作成して下さい):"),
                           u("--   ドメイン nc.base_code"), u("--   ドメイン nc.item_code"), kAfterTheScriptHead,
                           u("--   マテリアライズドビュー nc.item_mv"), u("--   マテリアライズドビュー nc.item_mv2")}));
    QStringList errors;
    const QString copy = Replay(file, u("nc"),
                                u("CREATE SCHEMA nc; CREATE DOMAIN nc.base_code AS text CHECK (VALUE <> '');"
                                  "CREATE DOMAIN nc.item_code AS nc.base_code CHECK (length(VALUE) < 10);"),
                                &errors);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors.first().contains(u("item_mv2"))) << errors.first().toStdString();
    for (const QString &e : errors)
        EXPECT_TRUE(e.contains(u("item_mv2")) || e.contains(u("item_report"))) << e.toStdString();
    EXPECT_EQ(RowsByName(copy, u("nc")), RowsByName(database(), u("nc")));
}

// Triggers and rules have no privileges: with the privileges in files of their own (a GRANT
// folder, or one _GRANT.SQL) their output makes no privilege file. Before, an empty file was
// written for each trigger and rule, and an empty _GRANT.SQL for them.
TEST_F(ScriptRoundTripTest, TriggersAndRulesMakeNoEmptyPrivilegeFiles)
{
    exec(u("CREATE SCHEMA gr; CREATE TABLE gr.t (id integer);"
           "CREATE FUNCTION gr.tf() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;"
           "CREATE TRIGGER t_trg BEFORE INSERT ON gr.t FOR EACH ROW EXECUTE FUNCTION gr.tf();"
           "CREATE RULE t_rule AS ON UPDATE TO gr.t DO INSTEAD NOTHING;"));
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        TScriptOption &so = TScriptOption::Global();
        so.Reset();
        so.OneScript = false;
        so.Dir = true;
        so.SameName = true;
        so.Grant = true;
        so.GrantMode = mode;
        QTemporaryDir tmp;
        const QString folder = tmp.path() + u("/files/");
        TfrmObject *f = Open(u("gr"));
        ASSERT_NE(f, nullptr);
        for (const int image : {57, 127}) {
            Pick(f, image, {});
            ASSERT_EQ(int(f->lstObject->SelectedRows().size()), 1);
            EXPECT_EQ(OutputTo(f, folder, Boxes), u("スクリプトが出力されました。"));
        }
        QStringList grantFiles;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(u("GRANT")))
                grantFiles << path;
        }
        EXPECT_TRUE(grantFiles.isEmpty()) << grantFiles.join(u("\n")).toStdString();
        // The table's privileges still get their file.
        Pick(f, 45, {});
        OutputTo(f, folder, Boxes);
        EXPECT_TRUE(QFileInfo::exists(mode == 1 ? folder + u("gr/GRANT/t.SQL") : folder + u("gr/_GRANT.SQL")));
        f->close();
        Flush();
    }
}

// The schema option 常に出力する (always write the schema) and the login schema the objects'
// own: every name the scripts write comes with its schema, the types of columns (a domain, an
// enum), a serial column's default and the casts of the rows' values included, so the file
// runs under any search path. Run where the search path holds public only: no error, the same
// rows. Before, the server's deparse under the login schema's path wrote those names bare
// (`nextval('t_id_seq'::regclass)`, `m mood`), and every such statement failed.
TEST_F(ScriptRoundTripTest, AlwaysWritingTheSchemaQualifiesDomainsEnumsAndSerialDefaults)
{
    exec(u("CREATE SCHEMA q0; CREATE TYPE q0.mood AS ENUM ('ok', 'it''s');"
           "CREATE DOMAIN q0.amount AS integer CHECK (VALUE >= 0);"
           "CREATE TABLE q0.t (id serial PRIMARY KEY, m q0.mood DEFAULT 'ok', a q0.amount, ms q0.mood[]);"
           "INSERT INTO q0.t (m, a, ms) VALUES ('it''s', 5, '{ok}'), (DEFAULT, NULL, NULL);"
           "CREATE VIEW q0.v AS SELECT id, m FROM q0.t WHERE m = 'ok';"));
    RowsOptions(true);
    TScriptOption::Global().Owner = 0;
    QTemporaryDir tmp;
    const QString file = tmp.path() + u("/q0.sql");
    TfrmObject *f = Open(u("q0"));
    ASSERT_NE(f, nullptr);
    Pick(f, 1, {});
    Script(f, file);
    const QString text = Written(f, file);
    for (const char *qualified : {"nextval('q0.t_id_seq'::regclass)", "q0.mood", "q0.amount", "'it''s'::q0.mood", "FROM q0.t"})
        EXPECT_TRUE(text.contains(u(qualified))) << qualified << "\n" << text.toStdString();
    QStringList errors;
    const QString copy = Replay(file, u("public"), u("CREATE SCHEMA q0; CREATE DOMAIN q0.amount AS integer CHECK (VALUE >= 0);"),
                                &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u("\n")).toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(RowsByName(copy, u("q0")), RowsByName(database(), u("q0")));
}

// Logged on with a current schema other than the table's: a table whose foreign keys point at
// a table of the login schema and at one of the same name in its own schema. Its script names
// both with their schemas, and run under the search path of the table's schema the copy's
// keys point at the tables of the original's; the table editor's tree shows the keys so too.
// Before, the definitions were read under the login schema's search path: the key to the
// login schema's table was written `REFERENCES "親 表"(id)`, and the copy's key pointed at the
// table of the other schema.
TEST_F(ScriptRoundTripTest, AForeignKeyToATableOfTheLoginSchemaIsWrittenWithItsSchema)
{
    exec(u("CREATE SCHEMA \"t10 スキーマ\"; CREATE SCHEMA fk10;"
           "CREATE TABLE \"t10 スキーマ\".\"親 表\" (id integer PRIMARY KEY);"
           "CREATE TABLE fk10.\"親 表\" (id integer PRIMARY KEY);"
           "CREATE TABLE fk10.x10 (id integer PRIMARY KEY, a integer CONSTRAINT x10_a_fk REFERENCES \"t10 スキーマ\".\"親 表\","
           " b integer CONSTRAINT x10_b_fk REFERENCES fk10.\"親 表\");"));
    TkdRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(ObjectTreeKey(database()), true));
    reg.WriteInteger(u("Disp"), 0); // every schema
    reg.CloseKey();
    RowsOptions(true);
    TScriptOption::Global().Owner = 1;
    QTemporaryDir tmp;
    const QString file = tmp.path() + u("/x10.sql");
    TfrmObject *f = Open(u("t10 スキーマ"));
    ASSERT_NE(f, nullptr);
    Pick(f, 45, {u("x10")}, u("fk10"));
    ASSERT_EQ(int(f->lstObject->SelectedRows().size()), 1);
    Script(f, file);
    // The table editor's tree.
    auto *editor = dynamic_cast<TfrmTable *>(f->OpenObject(45, u("fk10"), u("x10")));
    ASSERT_NE(editor, nullptr);
    Flush();
    QStringList keys;
    for (QTreeWidgetItemIterator it(editor->lstConst); *it; ++it)
        if ((*it)->text(0).endsWith(u("_fk")))
            keys << (*it)->text(0) + u(" ") + (*it)->text(2);
    keys.sort();
    EXPECT_EQ(keys.size(), 2);
    EXPECT_TRUE(keys.value(0).contains(u("REFERENCES \"t10 スキーマ\".\"親 表\"(id)"))) << keys.join(u("\n")).toStdString();
    EXPECT_TRUE(keys.value(1).contains(u("REFERENCES fk10.\"親 表\"(id)"))) << keys.join(u("\n")).toStdString();
    editor->close();
    Flush();
    const QString text = Written(f, file);
    EXPECT_TRUE(text.contains(u("REFERENCES \"t10 スキーマ\".\"親 表\"(id)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(u("REFERENCES fk10.\"親 表\"(id)"))) << text.toStdString();
    QStringList errors;
    const QString copy = Replay(file, u("fk10"),
                                u("CREATE SCHEMA \"t10 スキーマ\"; CREATE SCHEMA fk10;"
                                  "CREATE TABLE \"t10 スキーマ\".\"親 表\" (id integer PRIMARY KEY);"
                                  "CREATE TABLE fk10.\"親 表\" (id integer PRIMARY KEY);"),
                                &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u("\n")).toStdString();
    testdb::ConnPtr replayed = testdb::connect(copy);
    const QString targets = u("SELECT string_agg(conname || ' ' || n.nspname || '.' || c.relname, ', ' ORDER BY conname) "
                              "FROM pg_constraint k JOIN pg_class c ON c.oid = k.confrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                              "WHERE k.contype = 'f' AND k.conrelid = 'fk10.x10'::regclass");
    EXPECT_EQ(testdb::scalar(replayed.get(), targets), u("x10_a_fk t10 スキーマ.親 表, x10_b_fk fk10.親 表"));
}

// Tables whose names differ only in letter case ("T" and t, "Ab" and "aB") as a file per object
// with the rows in data files: each gets a script file and a data file of its own, the later of
// two that would meet on a file system that ignores case with "%2" before ".SQL", and no two of
// the output's files meet when case is ignored; the files run in the named order bring every
// table back with its rows. Before, such tables shared one file there: the second's script and
// rows went over or into the first's.
TEST_F(ScriptRoundTripTest, ObjectsWhoseNamesDifferOnlyInCaseGetFilesOfTheirOwn)
{
    exec(u("CREATE SCHEMA cc; CREATE TABLE cc.\"T\" (upper_t integer); CREATE TABLE cc.t (lower_t integer);"
           "CREATE TABLE cc.\"Ab\" (upper_a integer); CREATE TABLE cc.\"aB\" (lower_a integer);"
           "INSERT INTO cc.\"T\" VALUES (1); INSERT INTO cc.t VALUES (2); INSERT INTO cc.\"Ab\" VALUES (3); INSERT INTO cc.\"aB\" VALUES (4);"));
    RowsOptions(false);
    TScriptOption::Global().InsertMode = 1;
    QTemporaryDir tmp;
    const QString folder = tmp.path() + u("/files/");
    TfrmObject *f = Open(u("cc"));
    ASSERT_NE(f, nullptr);
    Pick(f, 45, {});
    ASSERT_EQ(int(f->lstObject->SelectedRows().size()), 4);
    ScriptApart(f, folder, Boxes);
    f->close();
    Flush();
    QStringList files;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next().mid(folder.size());
    files.sort();
    QSet<QString> folded;
    for (const QString &file : files)
        folded.insert(file.toCaseFolded());
    EXPECT_EQ(folded.size(), files.size()) << files.join(u(" ")).toStdString();
    EXPECT_EQ(files.filter(QRegularExpression(u("^cc/TABLE/"))).size(), 4) << files.join(u(" ")).toStdString();
    EXPECT_EQ(files.filter(QRegularExpression(u("^cc/DATA/"))).size(), 4) << files.join(u(" ")).toStdString();
    EXPECT_EQ(files.filter(u("%2.SQL")).size(), 4) << files.join(u(" ")).toStdString();
    // Each table file holds one table, the column of its own name.
    QSet<QString> columns;
    for (const QString &file : files.filter(QRegularExpression(u("^cc/TABLE/")))) {
        const QString text = TextOf(folder + file);
        EXPECT_EQ(text.count(u("CREATE TABLE")), 1) << text.toStdString();
        for (const char *column : {"upper_t", "lower_t", "upper_a", "lower_a"})
            if (text.contains(u(column)))
                columns.insert(u(column));
    }
    EXPECT_EQ(columns.size(), 4);
    QStringList errors;
    const QString copy = ReplayFiles(RunOrder(folder), u("cc"), u("CREATE SCHEMA cc"), &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u("\n")).toStdString();
    EXPECT_EQ(RowsByName(copy, u("cc")), RowsByName(database(), u("cc")));
}

// Tables named as the output's shared files (_DATA, _POST_DATA, _GRANT, one in small letters),
// with a key between two of them, as a file per object in the output folder itself (no
// subfolders) with the rows in the one data file and the privileges in the one privileges'
// file: each table has a file of its own, with the leading "_" written "%5F", holding its
// definition only; the files run in the named order bring every table back with its rows and
// key. Before, the table _POST_DATA shared the file of the later statements and _DATA the data
// file: one file held a definition, rows and keys, and stood twice in the order.
TEST_F(ScriptRoundTripTest, ObjectsNamedAsTheOutputsSharedFilesGetFilesOfTheirOwn)
{
    exec(u("CREATE SCHEMA sf; CREATE TABLE sf.\"_DATA\" (id integer PRIMARY KEY);"
           "CREATE TABLE sf.\"_POST_DATA\" (ref integer REFERENCES sf.\"_DATA\");"
           "CREATE TABLE sf.\"_GRANT\" (g integer); CREATE TABLE sf._data_x (x integer);"
           "CREATE TABLE sf._post_data (p integer);"
           "INSERT INTO sf.\"_DATA\" VALUES (1), (2); INSERT INTO sf.\"_POST_DATA\" VALUES (2);"
           "INSERT INTO sf.\"_GRANT\" VALUES (3); INSERT INTO sf._data_x VALUES (4); INSERT INTO sf._post_data VALUES (5);"
           "GRANT SELECT ON sf.\"_GRANT\" TO PUBLIC;"));
    RowsOptions(false);
    TScriptOption &so = TScriptOption::Global();
    so.Dir = false;
    so.InsertMode = 2;
    so.GrantMode = 2;
    QTemporaryDir tmp;
    const QString folder = tmp.path() + u("/files/");
    TfrmObject *f = Open(u("sf"));
    ASSERT_NE(f, nullptr);
    Pick(f, 45, {});
    ASSERT_EQ(int(f->lstObject->SelectedRows().size()), 5);
    ScriptApart(f, folder, Boxes);
    f->close();
    Flush();
    // The tables' files (_post_data's with "%2", as it meets _POST_DATA's when case is ignored).
    const QStringList shared = {u("_DATA.SQL"), u("_POST_DATA.SQL"), u("_GRANT.SQL"), u("_RUN_ORDER.TXT")};
    QStringList own;
    for (const QString &file : QDir(folder).entryList(QDir::Files, QDir::Name))
        if (!shared.contains(file))
            own << file;
    EXPECT_EQ(own, QStringList({u("%5FDATA.SQL"), u("%5FGRANT.SQL"), u("%5FPOST_DATA.SQL"), u("%5Fpost_data%2.SQL"), u("_data_x.SQL")}))
        << own.join(u(" ")).toStdString();
    for (const QString &file : own) {
        const QString text = TextOf(folder + file);
        EXPECT_EQ(text.count(u("CREATE TABLE")), 1) << file.toStdString() << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains(u("INSERT INTO"))) << file.toStdString() << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains(u("FOREIGN KEY"))) << file.toStdString() << "\n" << text.toStdString();
    }
    EXPECT_FALSE(TextOf(folder + u("_DATA.SQL")).contains(u("CREATE TABLE")));
    EXPECT_FALSE(TextOf(folder + u("_POST_DATA.SQL")).contains(u("CREATE TABLE")));
    EXPECT_TRUE(TextOf(folder + u("_POST_DATA.SQL")).contains(u("FOREIGN KEY")));
    const QStringList order = RunOrder(folder);
    EXPECT_EQ(QSet<QString>(order.begin(), order.end()).size(), order.size()) << order.join(u(" ")).toStdString();
    QStringList errors;
    const QString copy = ReplayFiles(order, u("sf"), u("CREATE SCHEMA sf"), &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u("\n")).toStdString();
    EXPECT_EQ(RowsByName(copy, u("sf")), RowsByName(database(), u("sf")));
    ExpectSameEntries(Dump(copy, u("sf")), Dump(database(), u("sf")));
}

// Tables and the sequences of their columns belonging to roles other than the one that runs
// the script (a serial column, a sequence given to a column by OWNED BY, an identity column,
// a bigserial of a second owner), used, scripted through the list with their rows: the tables'
// node alone into one file, and every object of the schema into one file, each run once into
// an empty database by the superuser. No error; the same dump; every sequence comes back owned
// by its table's owner, linked to its column, handing out the next value the original would.
// Before, the tables' output linked a sequence its script had just made (owned by whoever ran
// it) to a table it had given its owner, and the server refused ("sequence must have same
// owner as table it is linked to"): the links were lost.
TEST_F(ScriptRoundTripTest, SequencesOfTablesOfOtherOwnersAreLinkedAfterTheirOwners)
{
    exec(u("DO $$ BEGIN CREATE ROLE ob_owner; EXCEPTION WHEN duplicate_object THEN NULL; END $$;"
           "DO $$ BEGIN CREATE ROLE \"Ob Second\"; EXCEPTION WHEN duplicate_object THEN NULL; END $$;"
           "CREATE SCHEMA ob;"
           "CREATE TABLE ob.all_types (id serial PRIMARY KEY, c_code integer, ident integer GENERATED BY DEFAULT AS IDENTITY);"
           "CREATE SEQUENCE ob.owned_seq START 40;"
           "ALTER SEQUENCE ob.owned_seq OWNED BY ob.all_types.c_code;"
           "ALTER TABLE ob.all_types OWNER TO ob_owner;"
           "INSERT INTO ob.all_types (c_code) VALUES (nextval('ob.owned_seq')), (nextval('ob.owned_seq'));"
           "CREATE TABLE ob.other (n bigserial, note text);"
           "ALTER TABLE ob.other OWNER TO \"Ob Second\";"
           "INSERT INTO ob.other (note) VALUES ('x');"));
    const QString links = u("SELECT string_agg(format('%s %s %s.%s %s', s.relname, pg_get_userbyid(s.relowner), t.relname, "
                            "a.attname, d.deptype), ', ' ORDER BY s.relname) FROM pg_class s "
                            "JOIN pg_depend d ON d.classid = 'pg_class'::regclass AND d.objid = s.oid "
                            "AND d.refclassid = 'pg_class'::regclass AND d.deptype IN ('a', 'i') "
                            "JOIN pg_class t ON t.oid = d.refobjid JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = d.refobjsubid "
                            "WHERE s.relkind = 'S' AND s.relnamespace = 'ob'::regnamespace");
    ASSERT_EQ(scalar(links), u("all_types_id_seq ob_owner all_types.id a, all_types_ident_seq ob_owner all_types.ident i, "
                               "other_n_seq Ob Second other.n a, owned_seq ob_owner all_types.c_code a"));
    RowsOptions(true);
    QTemporaryDir tmp;
    TfrmObject *f = Open(u("ob"));
    ASSERT_NE(f, nullptr);
    for (const auto &[image, what] : {std::pair{45, "the tables"}, std::pair{1, "every kind"}}) {
        SCOPED_TRACE(what);
        const QString file = tmp.path() + u("/ob%1.sql").arg(image);
        Pick(f, image, {});
        ASSERT_EQ(int(f->lstObject->SelectedRows().size()), image == 45 ? 2 : 8);
        EXPECT_EQ(Script(f, file), u("スクリプトが出力されました。"));
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(in.readAll());
        QStringList errors;
        const QString copy = Replay(file, u("ob"), u("CREATE SCHEMA ob"), &errors);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u("\n")).toStdString() << "\n" << text.toStdString();
        testdb::ConnPtr replayed = testdb::connect(copy);
        EXPECT_EQ(testdb::scalar(replayed.get(), links), scalar(links));
        ExpectSameEntries(Dump(copy, u("ob")), Dump(database(), u("ob")));
        EXPECT_EQ(RowsByName(copy, u("ob")), RowsByName(database(), u("ob")));
        EXPECT_EQ(NextValues(copy, u("ob")), NextValues(database(), u("ob")));
    }
}

// A table of real, double precision and numeric columns holding what a number's text can get
// wrong (a negative zero, NaN, Infinity and -Infinity of each type, the extremes, the smallest
// subnormal), scripted through the list with its rows into one file and run into an empty
// database: every row reads the same as text (compared as JSON, -0 and 0 look alike) and by
// column name, and the dump is the same. Before, a negative zero was written as -0, which the
// server reads as the integer 0 negated: the copy held 0.
TEST_F(ScriptRoundTripTest, FloatingPointValuesComeBackAsStored)
{
    exec(u("CREATE SCHEMA fl;"
           "CREATE TABLE fl.nums (id integer PRIMARY KEY, f4 real, f8 double precision, n numeric, n3 numeric(10,3));"
           "INSERT INTO fl.nums VALUES"
           " (1, '-0', '-0', '-0', '-0'),"
           " (2, 'NaN', 'NaN', 'NaN', 'NaN'),"
           " (3, 'Infinity', 'Infinity', 'Infinity', NULL),"
           " (4, '-Infinity', '-Infinity', '-Infinity', NULL),"
           " (5, 3.4028235e38, 1.7976931348623157e308, 1e1000, 9999999.999),"
           " (6, 1.4e-45, 4.9e-324, -1e-1000, -0.001),"
           " (7, -1.5, -0.1, 123456789012345678901234567890.123456789, -1.5),"
           " (8, 0, 0, 0, 0);"));
    RowsOptions(true);
    QTemporaryDir tmp;
    const QString file = tmp.path() + u("/fl.sql");
    TfrmObject *f = Open(u("fl"));
    ASSERT_NE(f, nullptr);
    Pick(f, 45, {});
    ASSERT_EQ(int(f->lstObject->SelectedRows().size()), 1);
    Script(f, file);
    const QString text = Written(f, file);
    QStringList errors;
    const QString copy = Replay(file, u("fl"), u("CREATE SCHEMA fl"), &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u("\n")).toStdString() << "\n" << text.toStdString();
    const QString rows = u("SELECT string_agg(r::text, '|' ORDER BY id) FROM fl.nums r");
    const QString original = scalar(rows);
    EXPECT_TRUE(original.startsWith(u("(1,-0,-0,0,0.000)|(2,NaN,NaN,NaN,NaN)|(3,Infinity,Infinity,Infinity,)|"))) << original.toStdString();
    testdb::ConnPtr replayed = testdb::connect(copy);
    EXPECT_EQ(testdb::scalar(replayed.get(), rows), original) << text.toStdString();
    EXPECT_EQ(RowsByName(copy, u("fl")), RowsByName(database(), u("fl")));
    ExpectSameEntries(Dump(copy, u("fl")), Dump(database(), u("fl")));
}

} // namespace

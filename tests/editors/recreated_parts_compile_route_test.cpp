// What an editor writes again reaches what its window loaded, on the real program: a foreign
// key, a check constraint, an index (a column and an expression), a trigger (its function and
// its UPDATE OF column), a rule's condition, a sequence's owning column and a view's column
// comment, each with a change typed, while another session renames what the statements name
// (a column, the referenced table, the function) and makes a newcomer under the old name, its
// transaction committed before 作成 (the check before the statements refuses) or left open
// across it (the statement that waited for it met the newcomer: the check after it refuses and
// everything goes back). The catalog is the judge, by OID and column number: the user's object
// stands as it was, on the columns and objects it stood on, and nothing reaches the newcomer.
// The program works on a database of the test's own (editors/isolation_route_fixture.h); the
// other names a re-created text writes (tables, functions, types) are tried under every
// isolation level.
#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "editors/constraint_editor.h"
#include "editors/isolation_route_fixture.h"
#include "editors/sequence_editor.h"
#include "editors/table_editor.h"
#include "editors/trigger_editor.h"
#include "editors/view_editor.h"
#include "support/session_wait.h"

#include <QButtonGroup>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>

using editorroute::Joined;
using editorroute::kIsolations;
using editorroute::TIsolation;

namespace {

// One object an editor re-creates (or comments) and what the other session moves under it.
// Texts hold {s} (the schema) and {n} (a number of the case's own, so each runs on objects of
// its own).
struct TPartCase {
    const char *What;
    QString Make;
    int Code;          // the list node the object is opened from
    const char *Name;  // its caption there
    std::function<void(TObjectEditor *)> Type;
    QString Rename;    // the other session's first statement (it takes the lock the program waits for)
    QString Newcomer;  // what it makes under the old name
    QString OidOf;     // the object's OID
    QString State;     // what the catalog holds of the object by its OID (%1): columns by number
    QString Told;      // the finding the program says
    // Found only once the statements have run (what the re-created object depends on, read
    // from the catalog by OID): taken back whether the other session committed before 作成 or
    // held its change open across it.
    bool After = false;
};

class RecreatedPartsCompileTest : public editorroute::IsolationRouteTest
{
protected:
    QString Sub(QString Text, int N) const
    {
        return Text.replace(QStringLiteral("{s}"), LogonSchema()).replace(QStringLiteral("{n}"), QString::number(N));
    }
    static QString u(const char *Text) { return QString::fromUtf8(Text); }

    // Each case with the other session's change committed before 作成 and held open across it:
    // refused with the case's finding, the typed change kept, the object by OID as it was. K: the
    // isolation level the program was logged on with (Use), whose own block, if any, is
    // committed once the case's objects are made (so that its next snapshot holds them) and once
    // the case is judged; none: as the program logged on first (READ COMMITTED, each command in
    // a transaction of its own).
    void Check(const QList<TPartCase> &Cases, const TIsolation *K = nullptr)
    {
        for (const TPartCase &c : Cases)
            for (const bool held : {false, true}) {
                const int n = ++FCase;
                SCOPED_TRACE(std::string(c.What) + (held ? ", held" : ", committed"));
                Db(Sub(c.Make, n));
                const QString oid = Ask(Sub(c.OidOf, n));
                ASSERT_FALSE(oid.isEmpty());
                const QString before = Ask(Sub(c.State, n).arg(oid));
                ASSERT_FALSE(before.isEmpty());
                if (K)
                    UserCommits(*K);
                ShowFreshList();
                QPointer<TObjectEditor> w = OpenListed<TObjectEditor>(c.Code, Sub(u(c.Name), n));
                ASSERT_NE(w.data(), nullptr);
                c.Type(w);
                ASSERT_TRUE(w->Modified());
                // In the user's block the load keeps what it read locked (the server's printing
                // of a rule or a view locks the tables it reads), and another session's rename
                // waits for the user's commit: the user commits, the list is read again (the next
                // block's snapshot, taken before the other session's change), and the window
                // comes back to the front with what was typed.
                if (K && K->OwnBlock) {
                    UserCommits(*K);
                    ShowFreshList();
                    ShowThroughTaskBar(w);
                    ASSERT_TRUE(w->Modified());
                }

                bool committed = false;
                const auto other = Other(held, Sub(c.Rename, n), Sub(c.Newcomer, n), committed);
                ClearBoxes();
                const QStringList logs = ClickTold(w);
                const QString told = Joined(Boxes + logs);
                if (held)
                    EXPECT_TRUE(committed) << told.toStdString();
                if (other)
                    other->Release();
                EXPECT_EQ(Ask(Sub(c.State, n).arg(oid)), before) << told.toStdString();
                EXPECT_TRUE(told.contains(Sub(c.Told, n))) << told.toStdString();
                EXPECT_TRUE(told.contains(held || c.After ? u("実行した文はすべて取り消しました。") : u("何も実行しませんでした。")))
                    << told.toStdString();
                EXPECT_FALSE(told.contains(u("コンパイルは正常に終了しました。"))) << told.toStdString();
                // Only the compile's own level was undone: the user's block stays open.
                EXPECT_EQ(Conn->dbsMain()->inTransaction(), K && K->OwnBlock);
                ASSERT_FALSE(w.isNull());
                EXPECT_TRUE(w->Modified()) << "what was typed is kept";
                CloseWindow(w);
                if (K)
                    UserCommits(*K);
            }
    }
    int FCase = 0;

    // What a re-created text names beside the window's own object and its table, each named as
    // the definition the window loaded names it: a rule's action table, an index expression's
    // and a partial predicate's function, a trigger's WHEN function, a check's function, a view's
    // table (its source page), and the type given to a new column in the table editor (an enum
    // chosen from the type list, a domain typed). The other session's own statement on the
    // window's table takes the lock the re-creation waits for where the rename takes none.
    static QList<TPartCase> NamedCases()
    {
        auto click = [](const char *Box) {
            return [Box](TObjectEditor *W) {
                auto *box = W->findChild<QAbstractButton *>(QLatin1String(Box));
                ASSERT_NE(box, nullptr) << Box;
                ClickBox(box);
            };
        };
        // A column "c" given a type in the input row of the table editor's grid: chosen from
        // the type list, or typed. The type's name ends with the case's number, which the
        // table's name ends with too.
        auto giveType = [](const char *Prefix, bool Chosen) {
            return [=](TObjectEditor *W) {
                auto *t = qobject_cast<TfrmTable *>(W);
                ASSERT_NE(t, nullptr);
                const QString type = W->SchemaText() + QLatin1Char('.') + QLatin1String(Prefix) + W->NameText().mid(2);
                TkdStringGrid *g = t->grdColumn;
                const int row = g->RowCount() - 1;
                ClickCell(g, tgcName, row);
                TypeIntoGrid(g, QStringLiteral("c"));
                if (Chosen) {
                    ChooseInGrid(g, tgcType, row, type);
                } else {
                    ClickCell(g, tgcType, row);
                    TypeIntoGrid(g, type);
                }
                ClickCell(g, tgcComment, row);
                ASSERT_EQ(g->Cells(tgcType, row), type);
            };
        };
        const QString boolFunction = u("CREATE FUNCTION {s}.gx{n}(int) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT $1 > 0'");
        const QString renameBool = u("ALTER FUNCTION {s}.gx{n}(int) RENAME TO gx{n}_keep");
        const QString boolNewcomer = u("CREATE FUNCTION {s}.gx{n}(int) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT true'");
        // What the server resolved the re-created text to, read by OID after the statements: the
        // newcomer, under the name of the function the definition called.
        const QString boolTold = u("「{s}.gx{n}(integer)」（現在の名前は「{s}.gx{n}_keep(integer)」）ではなく、その後に作成された"
                                   "別のオブジェクト「{s}.gx{n}(integer)」");
        // The routines a stored definition calls, by the catalog's record of them.
        const QString callsOf = u("(SELECT string_agg(refobjid::text, ',' ORDER BY refobjid) FROM pg_depend WHERE classid = "
                                  "'%2'::regclass AND objid = %1 AND refclassid = 'pg_proc'::regclass)");
        const QString indexState = u("SELECT indrelid || ':' || indisunique || ':' || ") + callsOf.arg(u("%1"), u("pg_class"))
                                   + u(" FROM pg_index WHERE indexrelid = %1");
        const QString columnsState = u("SELECT string_agg(attname || ':' || atttypid::text, ',' ORDER BY attnum) FROM pg_attribute "
                                       "WHERE attrelid = %1 AND attnum > 0 AND NOT attisdropped");
        return {
            {"a rule's action table",
             u("CREATE TABLE {s}.rt{n} (a int, b text); CREATE TABLE {s}.rlog{n} (a int, b text); "
               "CREATE RULE r_ins{n} AS ON INSERT TO {s}.rt{n} DO ALSO INSERT INTO {s}.rlog{n} (a, b) VALUES (new.a, new.b)"),
             127, "r_ins{n}", click("rdoInstead"), u("ALTER TABLE {s}.rlog{n} RENAME TO rlog{n}_keep"),
             u("CREATE TABLE {s}.rlog{n} (a int, b text)"),
             u("SELECT oid FROM pg_rewrite WHERE ev_class = '{s}.rt{n}'::regclass AND rulename = 'r_ins{n}'"),
             u("SELECT is_instead || ':' || (SELECT string_agg(DISTINCT refobjid::text, ',') FROM pg_depend WHERE classid = "
               "'pg_rewrite'::regclass AND objid = %1 AND refclassid = 'pg_class'::regclass AND deptype = 'n') "
               "FROM pg_rewrite WHERE oid = %1"),
             u("「{s}.rlog{n}」（現在の名前は「{s}.rlog{n}_keep」）ではなく、その後に作成された別のオブジェクト「{s}.rlog{n}」"), true},
            {"an index expression's function",
             u("CREATE TABLE {s}.ti{n} (a int); CREATE FUNCTION {s}.fx{n}(int) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT $1'; "
               "CREATE INDEX ixf{n} ON {s}.ti{n} ({s}.fx{n}(a))"),
             46, "ixf{n}", click("chkUnique"), u("ALTER FUNCTION {s}.fx{n}(int) RENAME TO fx{n}_keep"),
             u("CREATE FUNCTION {s}.fx{n}(int) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT -$1'; "
               "CREATE INDEX other{n} ON {s}.ti{n} (a)"),
             u("SELECT '{s}.ixf{n}'::regclass::oid"), indexState,
             u("「{s}.fx{n}(integer)」（現在の名前は「{s}.fx{n}_keep(integer)」）ではなく、その後に作成された"
               "別のオブジェクト「{s}.fx{n}(integer)」"),
             true},
            {"a partial index's predicate function",
             u("CREATE TABLE {s}.tp{n} (a int); ") + boolFunction + u("; CREATE INDEX ixp{n} ON {s}.tp{n} (a) WHERE {s}.gx{n}(a)"),
             46, "ixp{n}", click("chkUnique"), renameBool, boolNewcomer + u("; CREATE INDEX other{n} ON {s}.tp{n} (a)"),
             u("SELECT '{s}.ixp{n}'::regclass::oid"), indexState, boolTold, true},
            {"a trigger's WHEN function",
             u("CREATE TABLE {s}.tw{n} (a int); ") + boolFunction
                 + u("; CREATE FUNCTION {s}.tf{n}() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'; "
                     "CREATE TRIGGER tgw{n} BEFORE UPDATE ON {s}.tw{n} FOR EACH ROW WHEN ({s}.gx{n}(old.a)) "
                     "EXECUTE FUNCTION {s}.tf{n}()"),
             57, "tgw{n}", click("chkDelete"), renameBool,
             boolNewcomer + u("; CREATE TRIGGER other{n} AFTER INSERT ON {s}.tw{n} FOR EACH ROW EXECUTE FUNCTION {s}.tf{n}()"),
             u("SELECT oid FROM pg_trigger WHERE tgrelid = '{s}.tw{n}'::regclass AND tgname = 'tgw{n}'"),
             u("SELECT tgrelid || ':' || tgtype::text || ':' || ") + callsOf.arg(u("%1"), u("pg_trigger"))
                 + u(" FROM pg_trigger WHERE oid = %1"),
             boolTold, true},
            {"a check's function",
             boolFunction + u("; CREATE TABLE {s}.kc{n} (v int, CONSTRAINT ckf{n} CHECK ({s}.gx{n}(v)))"), 66, "ckf{n}",
             [](TObjectEditor *W) {
                 auto *memo = W->findChild<TkdMemo *>(QStringLiteral("txtCheck"));
                 ASSERT_NE(memo, nullptr);
                 TypeAtEnd(memo, QStringLiteral(" AND v < 100"));
             },
             renameBool, boolNewcomer + u("; CREATE INDEX other{n} ON {s}.kc{n} (v)"),
             u("SELECT oid FROM pg_constraint WHERE connamespace = '{s}'::regnamespace AND conname = 'ckf{n}'"),
             u("SELECT conrelid || ':' || conbin::text FROM pg_constraint WHERE oid = %1"), boolTold, true},
            {"a view's table, from its source page",
             u("CREATE TABLE {s}.vt{n} (a int); CREATE VIEW {s}.vq{n} AS SELECT a FROM {s}.vt{n}"), 47, "vq{n}",
             [](TObjectEditor *W) {
                 ShowPage(W, W->tabSource);
                 TkdMemo *memo = W->txtSource;
                 memo->setFocus();
                 ASSERT_TRUE(memo->findFirst(QStringLiteral("SELECT"), false, false, true, false, true, 0, 0))
                     << memo->text().toStdString();
                 QTest::keyClicks(memo, QStringLiteral("SELECT DISTINCT"));
                 Flush();
             },
             u("ALTER TABLE {s}.vt{n} RENAME TO vt{n}_keep"), u("CREATE TABLE {s}.vt{n} (a int)"),
             u("SELECT '{s}.vq{n}'::regclass::oid"),
             u("SELECT string_agg(DISTINCT d.refobjid::text, ',') FROM pg_depend d JOIN pg_rewrite r ON d.classid = "
               "'pg_rewrite'::regclass AND d.objid = r.oid WHERE r.ev_class = %1 AND d.refclassid = 'pg_class'::regclass "
               "AND d.refobjid <> %1"),
             u("「{s}.vt{n}」（現在の名前は「{s}.vt{n}_keep」）ではなく、その後に作成された別のオブジェクト「{s}.vt{n}」"), true},
            {"a new column's enum chosen from the type list",
             u("CREATE TYPE {s}.md{n} AS ENUM ('a', 'b'); CREATE TABLE {s}.tt{n} (id int)"), 45, "tt{n}", giveType("md", true),
             u("ALTER TYPE {s}.md{n} RENAME TO md{n}_keep"),
             u("CREATE TYPE {s}.md{n} AS ENUM ('x'); CREATE INDEX other{n} ON {s}.tt{n} (id)"), u("SELECT '{s}.tt{n}'::regclass::oid"),
             columnsState, u("「{s}.md{n}」：このオブジェクトの名前は「{s}.md{n}_keep」に変更されています。")},
            {"a new column's domain typed",
             u("CREATE DOMAIN {s}.dm{n} AS int CHECK (VALUE > 0); CREATE TABLE {s}.td{n} (id int)"), 45, "td{n}",
             giveType("dm", false), u("ALTER DOMAIN {s}.dm{n} RENAME TO dm{n}_keep"),
             u("CREATE DOMAIN {s}.dm{n} AS int; CREATE INDEX other{n} ON {s}.td{n} (id)"), u("SELECT '{s}.td{n}'::regclass::oid"),
             columnsState, u("「{s}.dm{n}」：このオブジェクトの名前は「{s}.dm{n}_keep」に変更されています。")},
        };
    }

    // A routine a re-created definition calls, met by another session's overload of the same
    // schema and name whose argument types fit the call better: a check, a rule's action, an
    // index expression, a trigger's WHEN and a view's query, each calling s.pos{n}(anyelement)
    // (the index s.fx{n}(anyelement)) on an integer. The text is qualified; the server picks the
    // overload by the argument types as the statement runs. The other session's first statement
    // takes the lock the re-creation waits for.
    static QList<TPartCase> OverloadCases()
    {
        auto click = [](const char *Box) {
            return [Box](TObjectEditor *W) {
                auto *box = W->findChild<QAbstractButton *>(QLatin1String(Box));
                ASSERT_NE(box, nullptr) << Box;
                ClickBox(box);
            };
        };
        const QString pos = u("CREATE FUNCTION {s}.pos{n}(anyelement) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT true'");
        const QString overload = u("CREATE FUNCTION {s}.pos{n}(integer) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT false'");
        const QString told = u("「{s}.pos{n}(pg_catalog.anyelement)」ではなく、その後に作成された別のオブジェクト「{s}.pos{n}(integer)」");
        // The routines the object of that OID calls, by the catalog's record.
        const QString calls = u("SELECT (SELECT coalesce(string_agg(refobjid::regprocedure::text, ',' ORDER BY refobjid), '-') "
                                "FROM pg_depend WHERE classid = '%2'::regclass AND objid = %1 AND refclassid = 'pg_proc'::regclass)");
        return {
            {"a check calling an overloaded function",
             pos + u("; CREATE TABLE {s}.ck{n} (a int, CONSTRAINT gck{n} CHECK ({s}.pos{n}(a)))"), 66, "gck{n}",
             [](TObjectEditor *W) { TypeAtEnd(W->findChild<TkdMemo *>(QStringLiteral("txtCheck")), QStringLiteral(" AND a < 100")); },
             u("LOCK TABLE {s}.ck{n} IN SHARE MODE"), overload,
             u("SELECT oid FROM pg_constraint WHERE connamespace = '{s}'::regnamespace AND conname = 'gck{n}'"),
             calls.arg(u("%1"), u("pg_constraint")) + u(" || (SELECT conbin::text FROM pg_constraint WHERE oid = %1)"), told, true},
            {"a rule's action calling an overloaded function",
             pos + u("; CREATE TABLE {s}.rt{n} (a int); CREATE TABLE {s}.rl{n} (a int, ok boolean); "
                     "CREATE RULE rr{n} AS ON INSERT TO {s}.rt{n} DO ALSO INSERT INTO {s}.rl{n} VALUES (new.a, {s}.pos{n}(new.a))"),
             127, "rr{n}", click("rdoInstead"), u("LOCK TABLE {s}.rt{n} IN SHARE MODE"), overload,
             u("SELECT oid FROM pg_rewrite WHERE ev_class = '{s}.rt{n}'::regclass AND rulename = 'rr{n}'"),
             calls.arg(u("%1"), u("pg_rewrite")) + u(" || (SELECT is_instead::text FROM pg_rewrite WHERE oid = %1)"), told, true},
            {"an index on an overloaded function",
             u("CREATE FUNCTION {s}.fx{n}(anyelement) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT 1'; "
               "CREATE TABLE {s}.ti{n} (a int); CREATE INDEX ixo{n} ON {s}.ti{n} ({s}.fx{n}(a))"),
             46, "ixo{n}", click("chkUnique"), u("LOCK TABLE {s}.ti{n} IN SHARE MODE"),
             u("CREATE FUNCTION {s}.fx{n}(integer) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT 2'"),
             u("SELECT '{s}.ixo{n}'::regclass::oid"),
             calls.arg(u("%1"), u("pg_class")) + u(" || (SELECT indisunique::text FROM pg_index WHERE indexrelid = %1)"),
             u("「{s}.fx{n}(pg_catalog.anyelement)」ではなく、その後に作成された別のオブジェクト「{s}.fx{n}(integer)」"), true},
            {"a trigger's WHEN calling an overloaded function",
             pos + u("; CREATE TABLE {s}.tw{n} (a int); "
                     "CREATE FUNCTION {s}.tf{n}() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'; "
                     "CREATE TRIGGER tgo{n} BEFORE UPDATE ON {s}.tw{n} FOR EACH ROW WHEN ({s}.pos{n}(old.a)) "
                     "EXECUTE FUNCTION {s}.tf{n}()"),
             57, "tgo{n}", click("chkDelete"), u("LOCK TABLE {s}.tw{n} IN SHARE MODE"), overload,
             u("SELECT oid FROM pg_trigger WHERE tgrelid = '{s}.tw{n}'::regclass AND tgname = 'tgo{n}'"),
             calls.arg(u("%1"), u("pg_trigger")) + u(" || (SELECT tgtype::text FROM pg_trigger WHERE oid = %1)"), told, true},
            {"a view's query calling an overloaded function, from its source page",
             pos + u("; CREATE TABLE {s}.vt{n} (a int); CREATE VIEW {s}.vo{n} AS SELECT a, {s}.pos{n}(a) AS p FROM {s}.vt{n}"), 47,
             "vo{n}",
             [](TObjectEditor *W) {
                 ShowPage(W, W->tabSource);
                 TkdMemo *memo = W->txtSource;
                 memo->setFocus();
                 ASSERT_TRUE(memo->findFirst(QStringLiteral("SELECT"), false, false, true, false, true, 0, 0));
                 QTest::keyClicks(memo, QStringLiteral("SELECT DISTINCT"));
                 Flush();
             },
             // The server reads a view's query (and picks its routines) before it locks the view:
             // the lock it waits for is its table's, which the query's reading takes first.
             u("LOCK TABLE {s}.vt{n} IN ACCESS EXCLUSIVE MODE"), overload, u("SELECT '{s}.vo{n}'::regclass::oid"),
             u("SELECT coalesce(string_agg(d.refobjid::regprocedure::text, ','), '-') || pg_get_viewdef(%1) FROM pg_depend d "
               "JOIN pg_rewrite r ON d.classid = 'pg_rewrite'::regclass AND d.objid = r.oid WHERE r.ev_class = %1 "
               "AND d.refclassid = 'pg_proc'::regclass"),
             told, true},
        };
    }

    static QList<TPartCase> Cases()
    {
        auto typeAtEnd = [](const char *Memo, const QString &Typed) {
            return [=](TObjectEditor *W) {
                auto *memo = W->findChild<TkdMemo *>(QLatin1String(Memo));
                ASSERT_NE(memo, nullptr) << Memo;
                TypeAtEnd(memo, Typed);
            };
        };
        auto click = [](const char *Box) {
            return [Box](TObjectEditor *W) {
                auto *box = W->findChild<QAbstractButton *>(QLatin1String(Box));
                ASSERT_NE(box, nullptr) << Box;
                ClickBox(box);
            };
        };
        // 更新時のアクション: 連鎖(CASCADE).
        auto cascade = [](TObjectEditor *W) {
            auto *c = qobject_cast<TfrmConst *>(W);
            ASSERT_NE(c, nullptr);
            ClickBox(c->grpUpdate->button(2));
        };
        const QString fkMake = u("CREATE TABLE {s}.p{n} (x int PRIMARY KEY); CREATE TABLE {s}.c{n} (id int, px int); "
                                 "ALTER TABLE {s}.c{n} ADD CONSTRAINT fk{n} FOREIGN KEY (px) REFERENCES {s}.p{n} (x)");
        const QString fkOid = u("SELECT oid FROM pg_constraint WHERE connamespace = '{s}'::regnamespace AND conname = 'fk{n}'");
        const QString fkState = u("SELECT conrelid || ':' || conkey::text || '>' || confrelid || ':' || confkey::text || ':' || "
                                  "confupdtype::text FROM pg_constraint WHERE oid = %1");
        const QString triggerFunction = u("CREATE FUNCTION {s}.gf{n}() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'");
        const QString triggerState = u("SELECT tgrelid || ':' || tgattr::text || ':' || tgfoid || ':' || tgtype::text FROM pg_trigger "
                                       "WHERE oid = %1");
        const QString indexState =
            u("SELECT indrelid || ':' || indkey::text || ':' || indisunique || ':' || coalesce(indexprs::text, '') "
              "FROM pg_index WHERE indexrelid = %1");
        return {
            {"a foreign key's own column", fkMake, 66, "fk{n}", cascade, u("ALTER TABLE {s}.c{n} RENAME COLUMN px TO px_keep"),
             u("ALTER TABLE {s}.c{n} ADD COLUMN px int"), fkOid, fkState, u("「{s}.c{n}」：列「px」の名前は「px_keep」に変更されています。")},
            {"a foreign key's referenced table", fkMake, 66, "fk{n}", cascade, u("ALTER TABLE {s}.p{n} RENAME TO p{n}_keep"),
             u("CREATE TABLE {s}.p{n} (x int PRIMARY KEY)"), fkOid, fkState,
             u("「{s}.p{n}」：このオブジェクトの名前は「{s}.p{n}_keep」に変更されています。")},
            {"a foreign key's referenced column", fkMake, 66, "fk{n}", cascade, u("ALTER TABLE {s}.p{n} RENAME COLUMN x TO x_keep"),
             u("ALTER TABLE {s}.p{n} ADD COLUMN x int UNIQUE"), fkOid, fkState,
             u("「{s}.p{n}」：列「x」の名前は「x_keep」に変更されています。")},
            {"a check constraint's column", u("CREATE TABLE {s}.k{n} (v int, CONSTRAINT ck{n} CHECK (v > 0))"), 66, "ck{n}",
             typeAtEnd("txtCheck", u(" AND v < 100")), u("ALTER TABLE {s}.k{n} RENAME COLUMN v TO v_keep"),
             u("ALTER TABLE {s}.k{n} ADD COLUMN v int"),
             u("SELECT oid FROM pg_constraint WHERE connamespace = '{s}'::regnamespace AND conname = 'ck{n}'"),
             u("SELECT conrelid || ':' || conkey::text || ':' || conbin::text FROM pg_constraint WHERE oid = %1"),
             u("「{s}.k{n}」：列「v」の名前は「v_keep」に変更されています。")},
            {"an index's column", u("CREATE TABLE {s}.i{n} (id int, v int); CREATE INDEX ix{n} ON {s}.i{n} (v)"), 46, "ix{n}",
             click("chkUnique"), u("ALTER TABLE {s}.i{n} RENAME COLUMN v TO v_keep"), u("ALTER TABLE {s}.i{n} ADD COLUMN v int"),
             u("SELECT '{s}.ix{n}'::regclass::oid"), indexState, u("「{s}.i{n}」：列「v」の名前は「v_keep」に変更されています。")},
            {"an index's expression", u("CREATE TABLE {s}.e{n} (id int, w text); CREATE INDEX ixe{n} ON {s}.e{n} (lower(w))"), 46,
             "ixe{n}", click("chkUnique"), u("ALTER TABLE {s}.e{n} RENAME COLUMN w TO w_keep"),
             u("ALTER TABLE {s}.e{n} ADD COLUMN w text"), u("SELECT '{s}.ixe{n}'::regclass::oid"), indexState,
             u("「{s}.e{n}」：列「w」の名前は「w_keep」に変更されています。")},
            // The newcomer's own trigger takes the table's lock the re-creation waits for.
            {"a trigger's function",
             u("CREATE TABLE {s}.g{n} (a int); ") + triggerFunction
                 + u("; CREATE TRIGGER tg{n} BEFORE UPDATE ON {s}.g{n} FOR EACH ROW EXECUTE FUNCTION {s}.gf{n}()"),
             57, "tg{n}", click("chkDelete"), u("ALTER FUNCTION {s}.gf{n}() RENAME TO gf{n}_keep"),
             u("CREATE FUNCTION {s}.gf{n}() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NULL; END'; "
               "CREATE TRIGGER other{n} AFTER INSERT ON {s}.g{n} FOR EACH ROW EXECUTE FUNCTION {s}.gf{n}()"),
             u("SELECT oid FROM pg_trigger WHERE tgrelid = '{s}.g{n}'::regclass AND tgname = 'tg{n}'"), triggerState,
             u("「{s}.gf{n}」：このオブジェクトの名前は「{s}.gf{n}_keep」に変更されています。")},
            {"a trigger's UPDATE OF column",
             u("CREATE TABLE {s}.g{n} (a int, c int); ") + triggerFunction
                 + u("; CREATE TRIGGER tg{n} BEFORE UPDATE OF c ON {s}.g{n} FOR EACH ROW EXECUTE FUNCTION {s}.gf{n}()"),
             57, "tg{n}", click("chkDelete"), u("ALTER TABLE {s}.g{n} RENAME COLUMN c TO c_keep"),
             u("ALTER TABLE {s}.g{n} ADD COLUMN c int"),
             u("SELECT oid FROM pg_trigger WHERE tgrelid = '{s}.g{n}'::regclass AND tgname = 'tg{n}'"), triggerState,
             u("「{s}.g{n}」：列「c」の名前は「c_keep」に変更されています。")},
            {"a rule's condition",
             u("CREATE TABLE {s}.r{n} (a int); CREATE RULE ru{n} AS ON DELETE TO {s}.r{n} WHERE old.a > 5 DO INSTEAD NOTHING"),
             127, "ru{n}", typeAtEnd("txtWhere", u(" AND old.a < 100")), u("ALTER TABLE {s}.r{n} RENAME COLUMN a TO a_keep"),
             u("ALTER TABLE {s}.r{n} ADD COLUMN a int"),
             u("SELECT oid FROM pg_rewrite WHERE ev_class = '{s}.r{n}'::regclass AND rulename = 'ru{n}'"),
             u("SELECT ev_class || ':' || ev_qual::text FROM pg_rewrite WHERE oid = %1"),
             u("「{s}.r{n}」：列「a」の名前は「a_keep」に変更されています。")},
            {"a sequence's owning column",
             u("CREATE TABLE {s}.o{n} (id int, c2 int); CREATE SEQUENCE {s}.sq{n} OWNED BY {s}.o{n}.id"), 58, "sq{n}",
             [](TObjectEditor *W) {
                 auto *q = qobject_cast<TfrmSeq *>(W);
                 ASSERT_NE(q, nullptr);
                 ChooseIn(q->cmbColumn, QStringLiteral("c2"));
             },
             u("ALTER TABLE {s}.o{n} RENAME COLUMN c2 TO c2_keep"), u("ALTER TABLE {s}.o{n} ADD COLUMN c2 int"),
             u("SELECT '{s}.sq{n}'::regclass::oid"),
             u("SELECT string_agg(refobjid || ':' || refobjsubid, ',') FROM pg_depend WHERE classid = 'pg_class'::regclass "
               "AND objid = %1 AND refclassid = 'pg_class'::regclass AND deptype = 'a'"),
             u("「{s}.o{n}」：列「c2」の名前は「c2_keep」に変更されています。")},
            // A view takes a newcomer column only by CREATE OR REPLACE; its comment is written
            // by the column's name.
            {"a view's column comment", u("CREATE VIEW {s}.vw{n} AS SELECT 1 AS c"), 47, "vw{n}",
             [](TObjectEditor *W) {
                 auto *v = qobject_cast<TfrmView *>(W);
                 ASSERT_NE(v, nullptr);
                 ShowPage(v, v->tabDefine);
                 // The comment cell clicked opens its editor; the text typed there.
                 ClickCell(v->grdColumn, vgcComment, 1);
                 TkdInplaceEditor *e = v->grdColumn->InplaceEditor();
                 ASSERT_NE(e, nullptr);
                 e->Edit()->setFocus();
                 QTest::keyClicks(e->Edit(), QStringLiteral("typed note"));
                 ClickCell(v->grdColumn, vgcName, 1);
                 ASSERT_EQ(v->grdColumn->Cells(vgcComment, 1), QStringLiteral("typed note"));
             },
             u("ALTER VIEW {s}.vw{n} RENAME COLUMN c TO c_keep"), u("CREATE OR REPLACE VIEW {s}.vw{n} AS SELECT 1 AS c_keep, 2 AS c"),
             u("SELECT '{s}.vw{n}'::regclass::oid"),
             u("SELECT coalesce(col_description(%1, 1), '-') || ':' || coalesce(col_description(%1, 2), '-')"),
             u("列「c」の名前は「c_keep」に変更されています。")},
        };
    }
};

} // namespace

// Each object, with the other session's rename and newcomer committed before 作成 or held
// open across it: refused with the gate's finding (nothing sent, or everything taken back),
// the typed change kept; by OID and column number the object stands on what it stood on.
// Before, the re-created statements were written from the loaded names: the foreign key, the
// check, the index, the rule and the UPDATE OF list landed on the newcomer column, the key on
// the newcomer table, the trigger on the newcomer function ("コンパイルは正常に終了しました。"),
// OWNED BY and the comment on the newcomer column, with no word.
TEST_F(RecreatedPartsCompileTest, WhatARecreatedObjectNamesIsWhatTheWindowLoaded)
{
    Check(Cases());
}

// Each other object a re-created text names (a rule's action table, an index expression's or
// predicate's function, a trigger's WHEN function, a check's function, a view's table, a new
// column's type), under READ COMMITTED, REPEATABLE READ and SERIALIZABLE (as the database's or
// the role's default, each command in a transaction of its own or in the user's own block), with
// another session's rename and newcomer committed before 作成 or held open across it: refused
// with the gate's finding, nothing left, the typed change kept; by OID the object still names
// what it named. Before, only the window's own table was followed: the rule
// was made again writing into the newcomer table, the index, trigger and check called the
// newcomer function, the view read the newcomer table and the column took the newcomer type,
// with "コンパイルは正常に終了しました。" or a run log that ended without a word.
TEST_F(RecreatedPartsCompileTest, EveryOtherNameARecreatedTextWritesIsWhatTheWindowLoaded)
{
    for (const TIsolation &k : kIsolations) {
        SCOPED_TRACE(k.What);
        Use(k);
        if (HasFatalFailure())
            return;
        Check(NamedCases(), &k);
        if (HasFatalFailure())
            return;
    }
}

// A routine a re-created check, rule, index, trigger WHEN or view calls, with another session's
// overload of its schema and name committed before 作成 or held open across it (committed while
// the re-creation waits for its lock), under READ COMMITTED and in the user's REPEATABLE READ
// block: the server's record of what the object made again calls (pg_depend, read by OID before
// COMMIT) names the overload, so everything is taken back and the box names both routines; by
// OID the object still calls what it called. Before, the gate asked only whether the routine the
// window loaded still stood: the object was made again on the other session's overload, with
// "コンパイルは正常に終了しました。" or a run log that ended without a word.
TEST_F(RecreatedPartsCompileTest, AnOverloadMadeMeanwhileIsNeverWhatARecreatedObjectCalls)
{
    for (const TIsolation &k : {kIsolations[0], kIsolations[4]}) {
        SCOPED_TRACE(k.What);
        Use(k);
        if (HasFatalFailure())
            return;
        Check(OverloadCases(), &k);
        if (HasFatalFailure())
            return;
    }
}

// An editor's statements reach the object its window follows after another session renamed
// it, on the real program: an editor of each kind holding a change (typed into its source page,
// its definition page or its privileges page), another session renames the object (or the
// table of a trigger, index or rule) and maybe makes another object under the old names. The
// first 作成 says that the object was renamed and sends nothing; the window then shows the
// names of now. A source text the user did not change is written anew under those names; a
// typed one stays as typed, and while it names the old names a second 作成 sends nothing and
// says which name now leads where; fixed, it is compiled onto the window's object. The other
// session's object under the old names never changes (its OID, definition, comment and
// privileges read from the catalog). The same when the other session's transaction stands open
// across 作成: the statement that waited for it is checked again after it, in its transaction.
#include "controls/kdchklst.h"
#include "controls/kdmemo.h"
#include "editors/editor_route_fixture.h"
#include "frames/grant_frame.h"
#include "support/session_wait.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTabBar>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using editorroute::Joined;

namespace {

QString RenamedWarning()
{
    return QStringLiteral("に変更されています。何も実行しませんでした。");
}

// One editor kind: its object, how another session renames it and makes a newcomer under the
// old names, and the changes typed into its window. SQL texts hold {s} (the test's schema),
// {sn} (a schema of the test's own), {rn} (a role of its own) and {oid} (the object's OID).
struct TKind {
    const char *Kind;
    int Code;
    QString Name;       // the object as the list shows it (or as OpenObject takes it)
    bool Listed;        // opened from the object list (else by OpenObject)
    QString Make;       // makes the object
    QString Rename;     // another session renames it, or its table
    QString Newcomer;   // another session's object under the old names
    QString Clean;      // drops everything made
    QString Oid;        // the object's OID, by its names before the rename
    QString State;      // the object's state, by {oid}
    QString OldNames;   // what stands under the old names: OID and state ("" when nothing)
    // The source page (none: SourceFound empty): the text typed over the first SourceFound,
    // the object's names as its text writes them before and after the rename, and whether the
    // object under the new names holds the typed change.
    QString SourceFound, SourceTyped, TextOld, TextNew, SourceHolds;
    // The definition page (none: empty): the change typed, and whether the object under the
    // new names holds it.
    std::function<void(TObjectEditor *)> Define;
    QString DefineHolds;
    // The privileges page (none: empty): PUBLIC's privilege ticked, and whether the object
    // under the new names holds it.
    QString Privilege;
    QString GrantHolds;
};

// One editor kind for another session's rename held open across 作成: its object, the rename
// and the newcomer, the change typed, and what must still hold afterwards (texts as TKind's).
struct THeldKind {
    const char *Kind;
    QString Make;
    QString Rename;   // the other session's first statement: it takes the object's lock
    QString Newcomer; // then, in the same transaction
    QString Oid;      // the object's OID, by its names before the rename
    std::function<TObjectEditor *()> Open;
    std::function<void(TObjectEditor *)> Type;
    // "t" while the window's object is as it was made (by {oid}; renamed by the other session).
    QString Untouched;
    // "t" while the newcomer under the old name is as the other session made it.
    QString NewcomerUntouched;
    // The warning of the check made after the statement (else the server refused the change).
    bool Gate = true;
    QString Clean;
};

class RenamedObjectCompileTest : public editorroute::EditorRouteTest
{
protected:
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE FUNCTION %1.trf() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'").arg(schema()));
        SchemaName = testdb::uniqueName(QStringLiteral("rz_sch"));
        RoleName = testdb::uniqueName(QStringLiteral("rz_role"));
    }
    void TearDown() override
    {
        for (const QString &n : {SchemaName, SchemaName + QStringLiteral("r")})
            exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(n));
        for (const QString &n : {RoleName, RoleName + QStringLiteral("r")})
            exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(n));
        EditorRouteTest::TearDown();
    }

    QString Sub(QString Text, const QString &Oid = QString()) const
    {
        return Text.replace(QStringLiteral("{s}"), schema())
            .replace(QStringLiteral("{sn}"), SchemaName)
            .replace(QStringLiteral("{rn}"), RoleName)
            .replace(QStringLiteral("{oid}"), Oid);
    }
    QString Ask(const QString &Sql, const QString &Oid = QString()) { return scalar(Sub(Sql, Oid)); }

    QList<TKind> Kinds()
    {
        auto typeComment = [](TObjectEditor *W) {
            TypeInto(W->findChild<QLineEdit *>(QStringLiteral("txtComment")), QStringLiteral("typed note"));
        };
        auto click = [](const char *Box) {
            return [Box](TObjectEditor *W) {
                auto *box = W->findChild<QCheckBox *>(QLatin1String(Box));
                ASSERT_NE(box, nullptr) << Box;
                ClickBox(box);
            };
        };
        const QString relation = QStringLiteral("SELECT c.oid || ':' || %1 || ':' || coalesce(obj_description(c.oid, "
                                                "'pg_class'), '') || ':' || coalesce(c.relacl::text, '') FROM pg_class c "
                                                "WHERE c.oid = %2");
        const QString onTable = QStringLiteral("SELECT c.oid || ':' || coalesce((SELECT string_agg(%1, ',') FROM %2), '') "
                                               "FROM pg_class c WHERE c.oid = to_regclass('{s}.%3')");
        return {
            {"view", 47, QStringLiteral("v1"), true,
             QStringLiteral("CREATE VIEW {s}.v1 AS SELECT 1 AS x; COMMENT ON VIEW {s}.v1 IS 'mine'"),
             QStringLiteral("ALTER VIEW {s}.v1 RENAME TO v1r"),
             QStringLiteral("CREATE VIEW {s}.v1 AS SELECT 2 AS x; COMMENT ON VIEW {s}.v1 IS 'newcomer'"),
             QStringLiteral("DROP VIEW IF EXISTS {s}.v1, {s}.v1r"), QStringLiteral("SELECT to_regclass('{s}.v1')::oid"),
             relation.arg(QStringLiteral("pg_get_viewdef(c.oid)"), QStringLiteral("{oid}")),
             relation.arg(QStringLiteral("pg_get_viewdef(c.oid)"), QStringLiteral("to_regclass('{s}.v1')")),
             QStringLiteral("1 AS x"), QStringLiteral("7 AS x"), QStringLiteral("{s}.v1"), QStringLiteral("{s}.v1r"),
             QStringLiteral("SELECT pg_get_viewdef(to_regclass('{s}.v1r')) LIKE '%7 AS x%'"), typeComment,
             QStringLiteral("SELECT obj_description(to_regclass('{s}.v1r'), 'pg_class') = 'typed note'"),
             QStringLiteral("SELECT"), QStringLiteral("SELECT has_table_privilege('public', '{s}.v1r', 'SELECT')")},
            {"function", 52, QStringLiteral("f1"), true,
             QStringLiteral("CREATE FUNCTION {s}.f1(x integer) RETURNS int LANGUAGE sql AS 'SELECT 1'; "
                            "COMMENT ON FUNCTION {s}.f1(integer) IS 'mine'; REVOKE EXECUTE ON FUNCTION {s}.f1(integer) FROM PUBLIC"),
             QStringLiteral("ALTER FUNCTION {s}.f1(integer) RENAME TO f1r"),
             QStringLiteral("CREATE FUNCTION {s}.f1(x integer) RETURNS int LANGUAGE sql AS 'SELECT 99'; "
                            "COMMENT ON FUNCTION {s}.f1(integer) IS 'newcomer'; REVOKE EXECUTE ON FUNCTION {s}.f1(integer) FROM PUBLIC"),
             QStringLiteral("DROP FUNCTION IF EXISTS {s}.f1(integer); DROP FUNCTION IF EXISTS {s}.f1r(integer)"),
             QStringLiteral("SELECT to_regprocedure('{s}.f1(integer)')::oid"),
             QStringLiteral("SELECT p.oid || ':' || p.proname || ':' || p.prosrc || ':' || coalesce(obj_description(p.oid, "
                            "'pg_proc'), '') || ':' || coalesce(p.proacl::text, '') FROM pg_proc p WHERE p.oid = {oid}"),
             QStringLiteral("SELECT p.oid || ':' || p.prosrc || ':' || coalesce(obj_description(p.oid, 'pg_proc'), '') || ':' "
                            "|| coalesce(p.proacl::text, '') FROM pg_proc p WHERE p.oid = to_regprocedure('{s}.f1(integer)')"),
             QStringLiteral("SELECT 1"), QStringLiteral("SELECT 7"), QStringLiteral("{s}.f1"), QStringLiteral("{s}.f1r"),
             QStringLiteral("SELECT prosrc = 'SELECT 7' FROM pg_proc WHERE oid = to_regprocedure('{s}.f1r(integer)')"), {}, {},
             QStringLiteral("EXECUTE"),
             QStringLiteral("SELECT has_function_privilege('public', '{s}.f1r(integer)', 'EXECUTE')")},
            {"procedure", 52, QStringLiteral("p1"), true,
             QStringLiteral("CREATE PROCEDURE {s}.p1(x integer) LANGUAGE sql AS 'SELECT 1'"),
             QStringLiteral("ALTER PROCEDURE {s}.p1(integer) RENAME TO p1r"),
             QStringLiteral("CREATE PROCEDURE {s}.p1(x integer) LANGUAGE sql AS 'SELECT 99'"),
             QStringLiteral("DROP PROCEDURE IF EXISTS {s}.p1(integer); DROP PROCEDURE IF EXISTS {s}.p1r(integer)"),
             QStringLiteral("SELECT to_regprocedure('{s}.p1(integer)')::oid"),
             QStringLiteral("SELECT p.oid || ':' || p.proname || ':' || p.prosrc FROM pg_proc p WHERE p.oid = {oid}"),
             QStringLiteral("SELECT p.oid || ':' || p.prosrc FROM pg_proc p WHERE p.oid = to_regprocedure('{s}.p1(integer)')"),
             QStringLiteral("SELECT 1"), QStringLiteral("SELECT 7"), QStringLiteral("{s}.p1"), QStringLiteral("{s}.p1r"),
             QStringLiteral("SELECT prosrc = 'SELECT 7' FROM pg_proc WHERE oid = to_regprocedure('{s}.p1r(integer)')"), {}, {}, {},
             {}},
            {"type", 55, QStringLiteral("ty1"), true,
             QStringLiteral("CREATE TYPE {s}.ty1 AS (a integer); COMMENT ON TYPE {s}.ty1 IS 'mine'; "
                            "REVOKE USAGE ON TYPE {s}.ty1 FROM PUBLIC"),
             QStringLiteral("ALTER TYPE {s}.ty1 RENAME TO ty1r"),
             QStringLiteral("CREATE TYPE {s}.ty1 AS (a integer); COMMENT ON TYPE {s}.ty1 IS 'newcomer'; "
                            "REVOKE USAGE ON TYPE {s}.ty1 FROM PUBLIC"),
             QStringLiteral("DROP TYPE IF EXISTS {s}.ty1; DROP TYPE IF EXISTS {s}.ty1r"),
             QStringLiteral("SELECT to_regtype('{s}.ty1')::oid"),
             QStringLiteral("SELECT t.oid || ':' || t.typname || ':' || (SELECT string_agg(format_type(a.atttypid, a.atttypmod), "
                            "',') FROM pg_attribute a WHERE a.attrelid = t.typrelid AND a.attnum > 0) FROM pg_type t WHERE t.oid = {oid}"),
             QStringLiteral("SELECT t.oid || ':' || (SELECT string_agg(format_type(a.atttypid, a.atttypmod), ',') FROM "
                            "pg_attribute a WHERE a.attrelid = t.typrelid AND a.attnum > 0) || ':' || coalesce(obj_description("
                            "t.oid, 'pg_type'), '') || ':' || coalesce(t.typacl::text, '') FROM pg_type t WHERE t.oid = "
                            "to_regtype('{s}.ty1')"),
             QStringLiteral("integer"), QStringLiteral("bigint"), QStringLiteral("{s}.ty1"), QStringLiteral("{s}.ty1r"),
             QStringLiteral("SELECT format_type(a.atttypid, a.atttypmod) = 'bigint' FROM pg_attribute a JOIN pg_type t ON "
                            "t.typrelid = a.attrelid WHERE t.oid = to_regtype('{s}.ty1r') AND a.attname = 'a'"),
             {}, {}, QStringLiteral("USAGE"), QStringLiteral("SELECT has_type_privilege('public', '{s}.ty1r', 'USAGE')")},
            {"sequence", 58, QStringLiteral("sq1"), true,
             QStringLiteral("CREATE SEQUENCE {s}.sq1 INCREMENT 2; COMMENT ON SEQUENCE {s}.sq1 IS 'mine'"),
             QStringLiteral("ALTER SEQUENCE {s}.sq1 RENAME TO sq1r"),
             QStringLiteral("CREATE SEQUENCE {s}.sq1 INCREMENT 3; COMMENT ON SEQUENCE {s}.sq1 IS 'newcomer'"),
             QStringLiteral("DROP SEQUENCE IF EXISTS {s}.sq1, {s}.sq1r"), QStringLiteral("SELECT to_regclass('{s}.sq1')::oid"),
             relation.arg(QStringLiteral("(SELECT seqincrement FROM pg_sequence WHERE seqrelid = c.oid)"), QStringLiteral("{oid}")),
             relation.arg(QStringLiteral("(SELECT seqincrement FROM pg_sequence WHERE seqrelid = c.oid)"),
                          QStringLiteral("to_regclass('{s}.sq1')")),
             QStringLiteral("INCREMENT 2"), QStringLiteral("INCREMENT 5"), QStringLiteral("{s}.sq1"), QStringLiteral("{s}.sq1r"),
             QStringLiteral("SELECT seqincrement = 5 FROM pg_sequence WHERE seqrelid = to_regclass('{s}.sq1r')"),
             [](TObjectEditor *W) { TypeInto(W->findChild<QLineEdit *>(QStringLiteral("txtInc")), QStringLiteral("5")); },
             QStringLiteral("SELECT seqincrement = 5 FROM pg_sequence WHERE seqrelid = to_regclass('{s}.sq1r')"),
             QStringLiteral("SELECT"), QStringLiteral("SELECT has_sequence_privilege('public', '{s}.sq1r', 'SELECT')")},
            {"table", 45, QStringLiteral("t1"), true,
             QStringLiteral("CREATE TABLE {s}.t1 (id int PRIMARY KEY, a text); COMMENT ON TABLE {s}.t1 IS 'mine'"),
             QStringLiteral("ALTER TABLE {s}.t1 RENAME TO t1r"),
             QStringLiteral("CREATE TABLE {s}.t1 (id int PRIMARY KEY, a text); COMMENT ON TABLE {s}.t1 IS 'newcomer'"),
             QStringLiteral("DROP TABLE IF EXISTS {s}.t1, {s}.t1r"), QStringLiteral("SELECT to_regclass('{s}.t1')::oid"),
             relation.arg(QStringLiteral("c.relname || (SELECT string_agg(format_type(atttypid, atttypmod), ',') FROM "
                                         "pg_attribute WHERE attrelid = c.oid AND attnum > 0)"),
                          QStringLiteral("{oid}")),
             relation.arg(QStringLiteral("(SELECT string_agg(format_type(atttypid, atttypmod), ',') FROM pg_attribute WHERE "
                                         "attrelid = c.oid AND attnum > 0)"),
                          QStringLiteral("to_regclass('{s}.t1')")),
             QStringLiteral("text,"), QStringLiteral("varchar(20),"), QStringLiteral("{s}.t1"), QStringLiteral("{s}.t1r"),
             QStringLiteral("SELECT format_type(atttypid, atttypmod) = 'character varying(20)' FROM pg_attribute "
                            "WHERE attrelid = to_regclass('{s}.t1r') AND attname = 'a'"),
             typeComment, QStringLiteral("SELECT obj_description(to_regclass('{s}.t1r'), 'pg_class') = 'typed note'"),
             QStringLiteral("SELECT"), QStringLiteral("SELECT has_table_privilege('public', '{s}.t1r', 'SELECT')")},
            {"trigger (its table renamed)", 57, QStringLiteral("tg1"), true,
             QStringLiteral("CREATE TABLE {s}.tt (a int, b int); "
                            "CREATE TRIGGER tg1 BEFORE UPDATE ON {s}.tt FOR EACH ROW EXECUTE FUNCTION {s}.trf()"),
             QStringLiteral("ALTER TABLE {s}.tt RENAME TO tt2"), QStringLiteral("CREATE TABLE {s}.tt (a int, b int)"),
             QStringLiteral("DROP TABLE IF EXISTS {s}.tt, {s}.tt2"),
             QStringLiteral("SELECT oid FROM pg_trigger WHERE tgrelid = to_regclass('{s}.tt') AND tgname = 'tg1'"),
             QStringLiteral("SELECT oid || ':' || pg_get_triggerdef(oid) FROM pg_trigger WHERE oid = {oid}"),
             onTable.arg(QStringLiteral("pg_get_triggerdef(g.oid)"),
                         QStringLiteral("pg_trigger g WHERE g.tgrelid = c.oid AND NOT g.tgisinternal"), QStringLiteral("tt")),
             QStringLiteral("UPDATE"), QStringLiteral("INSERT OR UPDATE"), QStringLiteral("{s}.tt"), QStringLiteral("{s}.tt2"),
             QStringLiteral("SELECT pg_get_triggerdef(oid) LIKE '%INSERT OR UPDATE%' FROM pg_trigger "
                            "WHERE tgrelid = to_regclass('{s}.tt2') AND tgname = 'tg1'"),
             click("chkDelete"),
             QStringLiteral("SELECT pg_get_triggerdef(oid) LIKE '%DELETE OR UPDATE%' FROM pg_trigger "
                            "WHERE tgrelid = to_regclass('{s}.tt2') AND tgname = 'tg1'"),
             {}, {}},
            {"index (its table renamed)", 46, QStringLiteral("ix1"), true,
             QStringLiteral("CREATE TABLE {s}.it (a int, b int); CREATE INDEX ix1 ON {s}.it (a); "
                            "COMMENT ON INDEX {s}.ix1 IS 'mine'"),
             QStringLiteral("ALTER TABLE {s}.it RENAME TO it2"), QStringLiteral("CREATE TABLE {s}.it (a int, b int)"),
             QStringLiteral("DROP TABLE IF EXISTS {s}.it, {s}.it2"), QStringLiteral("SELECT to_regclass('{s}.ix1')::oid"),
             QStringLiteral("SELECT oid || ':' || pg_get_indexdef(oid) FROM pg_class WHERE oid = {oid}"),
             onTable.arg(QStringLiteral("pg_get_indexdef(i.indexrelid)"), QStringLiteral("pg_index i WHERE i.indrelid = c.oid"),
                         QStringLiteral("it")),
             QStringLiteral("(a)"), QStringLiteral("(a, b)"), QStringLiteral("{s}.it"), QStringLiteral("{s}.it2"),
             QStringLiteral("SELECT pg_get_indexdef(to_regclass('{s}.ix1')) LIKE '%.it2 USING btree (a, b)'"),
             click("chkUnique"),
             QStringLiteral("SELECT pg_get_indexdef(to_regclass('{s}.ix1')) LIKE 'CREATE UNIQUE INDEX ix1 ON %.it2 %(a)'"), {},
             {}},
            {"rule (its table renamed)", 127, QStringLiteral("ru1"), true,
             QStringLiteral("CREATE TABLE {s}.rt (a int, b int); CREATE RULE ru1 AS ON DELETE TO {s}.rt DO INSTEAD NOTHING"),
             QStringLiteral("ALTER TABLE {s}.rt RENAME TO rt2"), QStringLiteral("CREATE TABLE {s}.rt (a int, b int)"),
             QStringLiteral("DROP TABLE IF EXISTS {s}.rt, {s}.rt2"),
             QStringLiteral("SELECT oid FROM pg_rewrite WHERE ev_class = to_regclass('{s}.rt') AND rulename = 'ru1'"),
             QStringLiteral("SELECT oid || ':' || pg_get_ruledef(oid) FROM pg_rewrite WHERE oid = {oid}"),
             onTable.arg(QStringLiteral("pg_get_ruledef(r.oid)"), QStringLiteral("pg_rewrite r WHERE r.ev_class = c.oid"),
                         QStringLiteral("rt")),
             QStringLiteral("DO INSTEAD"), QStringLiteral("WHERE old.a > 5 DO INSTEAD"), QStringLiteral("{s}.rt"),
             QStringLiteral("{s}.rt2"),
             QStringLiteral("SELECT pg_get_ruledef(oid) LIKE '%WHERE (old.a > 5)%' FROM pg_rewrite "
                            "WHERE ev_class = to_regclass('{s}.rt2') AND rulename = 'ru1'"),
             [](TObjectEditor *W) { TypeAtEnd(W->findChild<TkdMemo *>(QStringLiteral("txtWhere")), QStringLiteral("old.b > 5")); },
             QStringLiteral("SELECT pg_get_ruledef(oid) LIKE '%WHERE (old.b > 5)%' FROM pg_rewrite "
                            "WHERE ev_class = to_regclass('{s}.rt2') AND rulename = 'ru1'"),
             {}, {}},
            {"constraint (its table renamed)", 66, QStringLiteral("ck1"), true,
             QStringLiteral("CREATE TABLE {s}.ct (a int, b int); ALTER TABLE {s}.ct ADD CONSTRAINT ck1 CHECK (a > 0)"),
             QStringLiteral("ALTER TABLE {s}.ct RENAME TO ct2"),
             QStringLiteral("CREATE TABLE {s}.ct (a int, b int, CONSTRAINT ck1 CHECK (b > 0))"),
             QStringLiteral("DROP TABLE IF EXISTS {s}.ct, {s}.ct2"),
             QStringLiteral("SELECT oid FROM pg_constraint WHERE conrelid = to_regclass('{s}.ct') AND conname = 'ck1'"),
             QStringLiteral("SELECT oid || ':' || pg_get_constraintdef(oid) FROM pg_constraint WHERE oid = {oid}"),
             onTable.arg(QStringLiteral("k.conname || ' ' || pg_get_constraintdef(k.oid)"),
                         QStringLiteral("pg_constraint k WHERE k.conrelid = c.oid"), QStringLiteral("ct")),
             {}, {}, {}, {}, {},
             [](TObjectEditor *W) { TypeAtEnd(W->findChild<TkdMemo *>(QStringLiteral("txtCheck")), QStringLiteral(" AND a < 100")); },
             QStringLiteral("SELECT pg_get_constraintdef(oid) LIKE '%a > 0%a < 100%' FROM pg_constraint "
                            "WHERE conrelid = to_regclass('{s}.ct2') AND conname = 'ck1'"),
             {}, {}},
            {"schema", 4, QStringLiteral("{sn}"), false, QStringLiteral("CREATE SCHEMA {sn}; COMMENT ON SCHEMA {sn} IS 'mine'"),
             QStringLiteral("ALTER SCHEMA {sn} RENAME TO {sn}r"),
             QStringLiteral("CREATE SCHEMA {sn}; COMMENT ON SCHEMA {sn} IS 'newcomer'"),
             QStringLiteral("DROP SCHEMA IF EXISTS {sn}; DROP SCHEMA IF EXISTS {sn}r"),
             QStringLiteral("SELECT oid FROM pg_namespace WHERE nspname = '{sn}'"),
             QStringLiteral("SELECT oid || ':' || nspname || ':' || coalesce(nspacl::text, '') FROM pg_namespace WHERE oid = {oid}"),
             QStringLiteral("SELECT oid || ':' || coalesce(obj_description(oid, 'pg_namespace'), '') || ':' || "
                            "coalesce(nspacl::text, '') FROM pg_namespace WHERE nspname = '{sn}'"),
             QStringLiteral("AUTHORIZATION"), QStringLiteral("AUTHORIZATION CURRENT_USER --"), QStringLiteral("{sn}"),
             QStringLiteral("{sn}r"), QStringLiteral("SELECT count(*) = 1 FROM pg_namespace WHERE nspname = '{sn}r'"),
             click("chkUsage"), QStringLiteral("SELECT has_schema_privilege('public', '{sn}r', 'USAGE')"), {}, {}},
            {"role", 68, QStringLiteral("{rn}"), false,
             QStringLiteral("CREATE ROLE {rn} NOLOGIN; COMMENT ON ROLE {rn} IS 'mine'"),
             QStringLiteral("ALTER ROLE {rn} RENAME TO {rn}r"),
             QStringLiteral("CREATE ROLE {rn} NOLOGIN; COMMENT ON ROLE {rn} IS 'newcomer'"),
             QStringLiteral("DROP ROLE IF EXISTS {rn}; DROP ROLE IF EXISTS {rn}r"),
             QStringLiteral("SELECT oid FROM pg_roles WHERE rolname = '{rn}'"),
             QStringLiteral("SELECT oid || ':' || rolname || ':' || rolcreatedb FROM pg_roles WHERE oid = {oid}"),
             QStringLiteral("SELECT oid || ':' || rolcreatedb || ':' || coalesce(shobj_description(oid, 'pg_authid'), '') "
                            "FROM pg_roles WHERE rolname = '{rn}'"),
             QStringLiteral("NOCREATEDB"), QStringLiteral("CREATEDB"), QStringLiteral("{rn}"), QStringLiteral("{rn}r"),
             QStringLiteral("SELECT rolcreatedb FROM pg_roles WHERE rolname = '{rn}r'"), click("chkCreateDB"),
             QStringLiteral("SELECT rolcreatedb FROM pg_roles WHERE rolname = '{rn}r'"), {}, {}},
        };
    }

    // The window of the kind's object, made and opened as the user opens it.
    TObjectEditor *OpenMade(const TKind &K)
    {
        exec(Sub(K.Make));
        ShowFreshList();
        if (K.Listed) {
            TObjectEditor *w = OpenListed<TObjectEditor>(K.Code, Sub(K.Name));
            if (!w) {
                QStringList titles;
                for (QWidget *c : Main->ChildWindows())
                    titles << c->windowTitle();
                ADD_FAILURE() << "listed: " << Joined(Listed()).toStdString() << " windows: " << Joined(titles).toStdString()
                              << " boxes: " << Joined(Boxes).toStdString() << " active: "
                              << (ActiveWindow() ? ActiveWindow()->windowTitle().toStdString() : std::string("none"))
                              << " in transaction: " << Conn->dbsMain()->inTransaction();
            }
            return w;
        }
        QWidget *w = Conn->OpenObject(K.Code, QString(), Sub(K.Name));
        Flush();
        return qobject_cast<TObjectEditor *>(w);
    }
    // Typed over the first Found of the source page (the user's search selects it).
    static void TypeOverInSource(TObjectEditor *W, const QString &Found, const QString &Typed)
    {
        TkdMemo *memo = W->txtSource;
        memo->setFocus();
        ASSERT_TRUE(memo->findFirst(Found, false, true, false, false, true, 0, 0)) << memo->text().replace(u'\n', u'|').toStdString();
        QTest::keyClicks(memo, Typed);
        Flush();
    }
    // Every whole Old of the source page typed over with New, as the user corrects the names.
    static void RenameInSource(TObjectEditor *W, const QString &Old, const QString &New)
    {
        TkdMemo *memo = W->txtSource;
        memo->setFocus();
        int replaced = 0;
        while (replaced < 20 && memo->findFirst(Old, false, true, true, false, true, 0, 0)) {
            QTest::keyClicks(memo, New);
            ++replaced;
        }
        Flush();
        ASSERT_GT(replaced, 0) << memo->text().toStdString();
    }
    // Whether the text names Old as a whole name.
    static bool NamesWhole(const QString &Text, const QString &Old)
    {
        const QRegularExpression whole(QStringLiteral("(^|[^A-Za-z0-9_])") + QRegularExpression::escape(Old)
                                       + QStringLiteral("($|[^A-Za-z0-9_])"));
        return whole.match(Text).hasMatch();
    }
    // 作成 with the table's rebuild questions answered はい.
    QStringList Create(TObjectEditor *W)
    {
        ClearBoxes();
        OnBox = [this](MessageBoxRequest &r) {
            if (r.text.contains(QStringLiteral("処理を続行しますか")))
                Answers.push_front(IDYES);
        };
        const QStringList logs = ClickTold(W);
        OnBox = nullptr;
        return logs;
    }
    // What the catalog holds of the object and of the newcomer, which the checks compare.
    struct TSnapshot {
        QString Object, OldNames;
        bool operator==(const TSnapshot &) const = default;
        friend void PrintTo(const TSnapshot &S, std::ostream *Os)
        {
            *Os << "object " << S.Object.toStdString() << ", under the old names " << S.OldNames.toStdString();
        }
    };
    TSnapshot Snapshot(const TKind &K, const QString &Oid) { return {Ask(K.State, Oid), Ask(K.OldNames)}; }

    QList<THeldKind> HeldKinds()
    {
        auto listed = [this](int Code, const QString &Name) {
            return [this, Code, Name]() -> TObjectEditor * { return OpenListed<TObjectEditor>(Code, Name); };
        };
        auto opened = [this](int Code, const QString &Name) {
            return [this, Code, Name]() -> TObjectEditor * {
                QApplication::setActiveWindow(Main);
                ShowThroughTaskBar(Conn);
                QWidget *w = Conn->OpenObject(Code, QString(), Name);
                Flush();
                return qobject_cast<TObjectEditor *>(w);
            };
        };
        auto typeComment = [](TObjectEditor *W) { TypeInto(W->findChild<QLineEdit *>(QStringLiteral("txtComment")), QStringLiteral("typed note")); };
        auto click = [](const char *Box) {
            return [Box](TObjectEditor *W) {
                auto *box = W->findChild<QCheckBox *>(QLatin1String(Box));
                ASSERT_NE(box, nullptr) << Box;
                ClickBox(box);
            };
        };
        auto typeSource = [](const QString &Found, const QString &Typed) {
            return [=](TObjectEditor *W) {
                ShowPage(W, W->tabSource);
                auto *memo = W->txtSource;
                memo->setFocus();
                ASSERT_TRUE(memo->findFirst(Found, false, true, false, false, true, 0, 0)) << memo->text().toStdString();
                QTest::keyClicks(memo, Typed);
                Flush();
            };
        };
        const QString comment = QStringLiteral("coalesce(obj_description(%1, '%2'), '') = '%3'");
        return {
            {"view, its source page", QStringLiteral("CREATE VIEW {s}.v1 AS SELECT 1 AS x; COMMENT ON VIEW {s}.v1 IS 'mine'"),
             QStringLiteral("ALTER VIEW {s}.v1 RENAME TO v1r"),
             QStringLiteral("CREATE VIEW {s}.v1 AS SELECT 9 AS x; COMMENT ON VIEW {s}.v1 IS 'newcomer'"),
             QStringLiteral("SELECT to_regclass('{s}.v1')::oid"), listed(47, QStringLiteral("v1")),
             typeSource(QStringLiteral("1 AS x"), QStringLiteral("2 AS x")),
             QStringLiteral("SELECT pg_get_viewdef({oid}) LIKE '%1 AS x%' AND ") + comment.arg(QStringLiteral("{oid}"), QStringLiteral("pg_class"), QStringLiteral("mine")),
             QStringLiteral("SELECT pg_get_viewdef(to_regclass('{s}.v1')) LIKE '%9 AS x%' AND ")
                 + comment.arg(QStringLiteral("to_regclass('{s}.v1')"), QStringLiteral("pg_class"), QStringLiteral("newcomer")),
             true, QStringLiteral("DROP VIEW IF EXISTS {s}.v1, {s}.v1r")},
            {"view, a comment on its definition page",
             QStringLiteral("CREATE VIEW {s}.v2 AS SELECT 1 AS x; COMMENT ON VIEW {s}.v2 IS 'mine'"),
             QStringLiteral("ALTER VIEW {s}.v2 RENAME TO v2r"),
             QStringLiteral("CREATE VIEW {s}.v2 AS SELECT 9 AS x; COMMENT ON VIEW {s}.v2 IS 'newcomer'"),
             QStringLiteral("SELECT to_regclass('{s}.v2')::oid"), listed(47, QStringLiteral("v2")), typeComment,
             QStringLiteral("SELECT ") + comment.arg(QStringLiteral("{oid}"), QStringLiteral("pg_class"), QStringLiteral("mine")),
             QStringLiteral("SELECT ") + comment.arg(QStringLiteral("to_regclass('{s}.v2')"), QStringLiteral("pg_class"), QStringLiteral("newcomer")),
             true, QStringLiteral("DROP VIEW IF EXISTS {s}.v2, {s}.v2r")},
            {"table, a comment", QStringLiteral("CREATE TABLE {s}.t1 (id int); COMMENT ON TABLE {s}.t1 IS 'mine'"),
             QStringLiteral("ALTER TABLE {s}.t1 RENAME TO t1r"),
             QStringLiteral("CREATE TABLE {s}.t1 (other int); COMMENT ON TABLE {s}.t1 IS 'newcomer'"),
             QStringLiteral("SELECT to_regclass('{s}.t1')::oid"), listed(45, QStringLiteral("t1")), typeComment,
             QStringLiteral("SELECT ") + comment.arg(QStringLiteral("{oid}"), QStringLiteral("pg_class"), QStringLiteral("mine")),
             QStringLiteral("SELECT ") + comment.arg(QStringLiteral("to_regclass('{s}.t1')"), QStringLiteral("pg_class"), QStringLiteral("newcomer")),
             true, QStringLiteral("DROP TABLE IF EXISTS {s}.t1, {s}.t1r")},
            {"function, its source", QStringLiteral("CREATE FUNCTION {s}.f1() RETURNS int LANGUAGE sql AS 'SELECT 1'"),
             QStringLiteral("ALTER FUNCTION {s}.f1() RENAME TO f1r"),
             QStringLiteral("CREATE FUNCTION {s}.f1() RETURNS int LANGUAGE sql AS 'SELECT 99'"),
             QStringLiteral("SELECT to_regprocedure('{s}.f1()')::oid"), listed(52, QStringLiteral("f1")),
             typeSource(QStringLiteral("SELECT 1"), QStringLiteral("SELECT 7")),
             QStringLiteral("SELECT prosrc = 'SELECT 1' FROM pg_proc WHERE oid = {oid}"),
             QStringLiteral("SELECT prosrc = 'SELECT 99' FROM pg_proc WHERE oid = to_regprocedure('{s}.f1()')"), false,
             QStringLiteral("DROP FUNCTION IF EXISTS {s}.f1(); DROP FUNCTION IF EXISTS {s}.f1r()")},
            {"sequence", QStringLiteral("CREATE SEQUENCE {s}.sq1 INCREMENT 2"), QStringLiteral("ALTER SEQUENCE {s}.sq1 RENAME TO sq1r"),
             QStringLiteral("CREATE SEQUENCE {s}.sq1 INCREMENT 3"), QStringLiteral("SELECT to_regclass('{s}.sq1')::oid"),
             listed(58, QStringLiteral("sq1")),
             [](TObjectEditor *W) { TypeInto(W->findChild<QLineEdit *>(QStringLiteral("txtInc")), QStringLiteral("5")); },
             QStringLiteral("SELECT seqincrement = 2 FROM pg_sequence WHERE seqrelid = {oid}"),
             QStringLiteral("SELECT seqincrement = 3 FROM pg_sequence WHERE seqrelid = to_regclass('{s}.sq1')"), true,
             QStringLiteral("DROP SEQUENCE IF EXISTS {s}.sq1, {s}.sq1r")},
            {"trigger", QStringLiteral("CREATE TABLE {s}.tt (a int); "
                                       "CREATE TRIGGER tg1 BEFORE UPDATE ON {s}.tt FOR EACH ROW EXECUTE FUNCTION {s}.trf()"),
             QStringLiteral("ALTER TRIGGER tg1 ON {s}.tt RENAME TO tg1r"),
             QStringLiteral("CREATE TRIGGER tg1 AFTER INSERT ON {s}.tt FOR EACH ROW EXECUTE FUNCTION {s}.trf()"),
             QStringLiteral("SELECT oid FROM pg_trigger WHERE tgrelid = to_regclass('{s}.tt') AND tgname = 'tg1'"),
             listed(57, QStringLiteral("tg1")), click("chkDelete"),
             QStringLiteral("SELECT pg_get_triggerdef(oid) LIKE '%BEFORE UPDATE ON%' FROM pg_trigger WHERE oid = {oid}"),
             QStringLiteral("SELECT pg_get_triggerdef(oid) LIKE '%AFTER INSERT ON%' FROM pg_trigger "
                            "WHERE tgrelid = to_regclass('{s}.tt') AND tgname = 'tg1'"),
             true, QStringLiteral("DROP TABLE IF EXISTS {s}.tt")},
            {"index", QStringLiteral("CREATE TABLE {s}.ti (a int, b int); CREATE INDEX ix1 ON {s}.ti (a)"),
             QStringLiteral("ALTER INDEX {s}.ix1 RENAME TO ix1r"), QStringLiteral("CREATE INDEX ix1 ON {s}.ti (b)"),
             QStringLiteral("SELECT to_regclass('{s}.ix1')::oid"), listed(46, QStringLiteral("ix1")), click("chkUnique"),
             QStringLiteral("SELECT pg_get_indexdef({oid}) LIKE 'CREATE INDEX ix1r ON %(a)'"),
             QStringLiteral("SELECT pg_get_indexdef(to_regclass('{s}.ix1')) LIKE 'CREATE INDEX ix1 ON %(b)'"), true,
             QStringLiteral("DROP TABLE IF EXISTS {s}.ti")},
            {"schema", QStringLiteral("CREATE SCHEMA {sn}"), QStringLiteral("ALTER SCHEMA {sn} RENAME TO {sn}r"),
             QStringLiteral("CREATE SCHEMA {sn}"), QStringLiteral("SELECT oid FROM pg_namespace WHERE nspname = '{sn}'"),
             opened(4, SchemaName), click("chkUsage"),
             QStringLiteral("SELECT NOT has_schema_privilege('public', {oid}, 'USAGE')"),
             QStringLiteral("SELECT NOT has_schema_privilege('public', '{sn}', 'USAGE')"), false,
             QStringLiteral("DROP SCHEMA IF EXISTS {sn}; DROP SCHEMA IF EXISTS {sn}r")},
            {"role", QStringLiteral("CREATE ROLE {rn} NOLOGIN"), QStringLiteral("ALTER ROLE {rn} RENAME TO {rn}r"),
             QStringLiteral("CREATE ROLE {rn} NOLOGIN"), QStringLiteral("SELECT oid FROM pg_roles WHERE rolname = '{rn}'"),
             opened(68, RoleName), click("chkCreateDB"), QStringLiteral("SELECT NOT rolcreatedb FROM pg_roles WHERE oid = {oid}"),
             QStringLiteral("SELECT NOT rolcreatedb FROM pg_roles WHERE rolname = '{rn}'"), false,
             QStringLiteral("DROP ROLE IF EXISTS {rn}; DROP ROLE IF EXISTS {rn}r")},
        };
    }

    QString SchemaName, RoleName;
};

} // namespace

// A change typed into the source page, and another session renames the object (maybe making
// another under the old names). The window learns it from its first 作成, which says the object
// was renamed and sends nothing, or from the catalog notice (最新 in the connection window). The
// text stays as typed, and a line above the pages says it still names the old names. The next
// 作成 sends nothing either: it says that the text's name is not the object's and where it
// leads now. Nothing under the old names is made or changed, and the object stays as it was.
// With the names in the text corrected, 作成 compiles it onto the object under its new names.
// Before, the second 作成 (after the notice, the first) sent the text: CREATE OR REPLACE made a
// new object under the old names or replaced the newcomer (its body, its comment), and the
// trigger, index and rule editors dropped the user's object and made it on the newcomer table.
TEST_F(RenamedObjectCompileTest, ATypedSourceThatNamesTheOldNamesIsNeverSent)
{
    const struct {
        const char *How;
        bool Newcomer; // another object made under the old names
        bool Notice;   // the window learns of the rename from the catalog notice
    } ways[] = {{"told by 作成, nothing under the old names", false, false},
                {"told by 作成, a newcomer under the old names", true, false},
                {"told by the catalog notice, a newcomer under the old names", true, true}};
    for (const TKind &k : Kinds()) {
        if (k.SourceFound.isEmpty())
            continue;
        for (const auto &way : ways) {
            SCOPED_TRACE(std::string(k.Kind) + ", " + way.How);
            QPointer<TObjectEditor> w = OpenMade(k);
            ASSERT_FALSE(w.isNull());
            const QString oid = Ask(k.Oid);
            ASSERT_FALSE(oid.isEmpty());
            ShowPage(w, w->tabSource);
            TypeOverInSource(w, k.SourceFound, k.SourceTyped);
            const QString typed = w->txtSource->text();
            ASSERT_TRUE(w->Modified());
            exec(Sub(k.Rename));
            if (way.Newcomer)
                exec(Sub(k.Newcomer));
            const TSnapshot before = Snapshot(k, oid);
            ASSERT_EQ(before.OldNames.isEmpty(), !way.Newcomer) << before.OldNames.toStdString();

            auto *line = w->findChild<QLabel *>(QStringLiteral("lblRenamed"));
            ASSERT_NE(line, nullptr);
            QStringList logs;
            if (way.Notice) {
                ShowFreshList();
                // The notice follows the reload once no command runs.
                ASSERT_TRUE(WaitFor([&] { return !w || line->isVisible(); }, 20000)) << "no notice of the rename";
            } else {
                logs = Create(w);
                ASSERT_FALSE(Boxes.isEmpty());
                // It names the object as it is called now (the table editor's rebuild too).
                EXPECT_TRUE(Boxes.last().contains(RenamedWarning())) << Joined(Boxes + logs).toStdString();
                EXPECT_TRUE(Boxes.last().contains(QStringLiteral("「") + Sub(k.TextNew))) << Joined(Boxes).toStdString();
                EXPECT_EQ(Snapshot(k, oid), before);
            }
            ASSERT_FALSE(w.isNull());
            EXPECT_EQ(w->txtSource->text(), typed);
            EXPECT_TRUE(w->Modified());
            EXPECT_TRUE(line->isVisible());
            EXPECT_TRUE(line->text().contains(QStringLiteral("入力したソース"))) << line->text().toStdString();

            logs = Create(w);
            ASSERT_FALSE(Boxes.isEmpty()) << Joined(logs).toStdString();
            const QString told = Boxes.last();
            EXPECT_TRUE(told.contains(QStringLiteral("ソースの「"))) << Joined(Boxes + logs).toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("何も実行しませんでした"))) << told.toStdString();
            // Where the old names lead now: to the newcomer (or, for a trigger, index or rule, to
            // the newcomer table), or nowhere.
            EXPECT_EQ(told.contains(QStringLiteral("別の")), way.Newcomer) << told.toStdString();
            EXPECT_EQ(IconOf(Boxes.size() - 1), MB_ICONWARNING);
            EXPECT_TRUE(logs.isEmpty()) << Joined(logs).toStdString();
            EXPECT_EQ(Snapshot(k, oid), before);
            EXPECT_FALSE(Conn->dbsMain()->inTransaction());
            ASSERT_FALSE(w.isNull());
            EXPECT_EQ(w->txtSource->text(), typed);
            EXPECT_TRUE(w->Modified());

            // The names corrected in the text: compiled onto the object, never the newcomer.
            RenameInSource(w, Sub(k.TextOld), Sub(k.TextNew));
            logs = Create(w);
            EXPECT_EQ(Ask(k.SourceHolds), QStringLiteral("t")) << Joined(Boxes + logs).toStdString();
            EXPECT_EQ(Ask(k.OldNames), before.OldNames);
            ASSERT_FALSE(w.isNull());
            EXPECT_FALSE(line->isVisible());
            CloseWindow(w);
            exec(Sub(k.Clean));
        }
    }
}

// The source page shown with nothing typed, and another session renames the object and makes
// another under the old names: the first 作成 says so and writes the page anew under the names
// of now; the second compiles that text onto the object. The newcomer stays as it was (its
// definition, comment and OID). Before, the page kept the old names and the second 作成 replaced
// the newcomer's view or function and its comment.
TEST_F(RenamedObjectCompileTest, AnUntouchedSourceIsWrittenAnewUnderTheNamesOfNow)
{
    for (const TKind &k : Kinds()) {
        if (k.SourceFound.isEmpty())
            continue;
        SCOPED_TRACE(k.Kind);
        QPointer<TObjectEditor> w = OpenMade(k);
        ASSERT_FALSE(w.isNull());
        ShowPage(w, w->tabSource);
        ASSERT_TRUE(NamesWhole(w->txtSource->text(), Sub(k.TextOld))) << w->txtSource->text().toStdString();
        exec(Sub(k.Rename));
        exec(Sub(k.Newcomer));
        const QString newcomer = Ask(k.OldNames);

        QStringList logs = Create(w);
        ASSERT_FALSE(Boxes.isEmpty());
        EXPECT_TRUE(Boxes.last().contains(RenamedWarning())) << Joined(Boxes + logs).toStdString();
        ASSERT_FALSE(w.isNull());
        EXPECT_FALSE(NamesWhole(w->txtSource->text(), Sub(k.TextOld))) << w->txtSource->text().toStdString();
        EXPECT_TRUE(NamesWhole(w->txtSource->text(), Sub(k.TextNew))) << w->txtSource->text().toStdString();
        EXPECT_FALSE(w->findChild<QLabel *>(QStringLiteral("lblRenamed"))->isVisible());

        logs = Create(w);
        EXPECT_FALSE(Joined(Boxes).contains(QStringLiteral("何も実行しませんでした"))) << Joined(Boxes + logs).toStdString();
        EXPECT_EQ(Ask(k.OldNames), newcomer);
        ASSERT_FALSE(w.isNull());
        EXPECT_FALSE(w->Modified());
        CloseWindow(w);
        exec(Sub(k.Clean));
    }
}

// A change on the definition page or a privilege ticked on the privileges page, and another
// session renames the object and makes another under the old names: the first 作成 says so;
// the second compiles the change onto the object under its new names. The newcomer keeps its
// definition, comment and privileges. Before, a privilege page read before the rename granted
// by the old names, onto the newcomer.
TEST_F(RenamedObjectCompileTest, ADefinitionOrPrivilegeChangeReachesTheRenamedObjectOnly)
{
    for (const TKind &k : Kinds()) {
        for (const bool grant : {false, true}) {
            if (grant ? k.Privilege.isEmpty() : !k.Define)
                continue;
            SCOPED_TRACE(std::string(k.Kind) + (grant ? ", a privilege ticked" : ", the definition changed"));
            QPointer<TObjectEditor> w = OpenMade(k);
            ASSERT_FALSE(w.isNull());
            if (grant)
                TickPublic(w, k.Privilege);
            else
                k.Define(w);
            ASSERT_TRUE(w->Modified());
            exec(Sub(k.Rename));
            exec(Sub(k.Newcomer));
            const QString newcomer = Ask(k.OldNames);
            ASSERT_FALSE(newcomer.isEmpty());

            QStringList logs = Create(w);
            ASSERT_FALSE(Boxes.isEmpty());
            EXPECT_TRUE(Boxes.last().contains(RenamedWarning())) << Joined(Boxes + logs).toStdString();
            EXPECT_EQ(Ask(k.OldNames), newcomer);
            logs = Create(w);
            EXPECT_EQ(Ask(grant ? k.GrantHolds : k.DefineHolds), QStringLiteral("t")) << Joined(Boxes + logs).toStdString();
            EXPECT_EQ(Ask(k.OldNames), newcomer);
            CloseWindow(w);
            exec(Sub(k.Clean));
        }
    }
}

// The other session's transaction stands open across the click and commits once the program's
// statement waits for it. Before, the view editor's CREATE OR REPLACE VIEW (and its COMMENT ON
// VIEW) replaced the newcomer and overwrote its comment, the sequence, trigger and index editors
// altered or dropped the newcomer, and the run log ended without a word.
TEST_F(RenamedObjectCompileTest, AStatementThatWaitedForARenameNeverReachesTheNewcomer)
{
    for (const THeldKind &k : HeldKinds()) {
        SCOPED_TRACE(k.Kind);
        exec(Sub(k.Make));
        ShowFreshList();
        QPointer<TObjectEditor> w = k.Open();
        ASSERT_FALSE(w.isNull());
        k.Type(w);
        ASSERT_TRUE(w->Modified());
        const QString oid = scalar(Sub(k.Oid));
        ASSERT_FALSE(oid.isEmpty());

        testdb::HeldLock other(Sub(k.Rename));
        testdb::exec(other.conn(), Sub(k.Newcomer));
        bool committed = false;
        testdb::WhenSessionWaits(w, Conn->dbsMain()->backendPid(), QStringLiteral("Lock"), [&] {
            testdb::exec(other.conn(), QStringLiteral("COMMIT"));
            committed = true;
        });
        ClearBoxes();
        const QStringList logs = ClickTold(w);
        const QString told = Joined(Boxes + logs);
        EXPECT_TRUE(committed) << "the program's statement never waited for the other session: " << told.toStdString();
        EXPECT_EQ(scalar(Sub(k.Untouched, oid)), QStringLiteral("t")) << told.toStdString();
        EXPECT_EQ(scalar(Sub(k.NewcomerUntouched)), QStringLiteral("t")) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("正常に終了"))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("エラー: 0 件"))) << told.toStdString();
        if (k.Gate) {
            EXPECT_TRUE(told.contains(QStringLiteral("に変更されています。実行した文はすべて取り消しました。"))) << told.toStdString();
            ASSERT_FALSE(w.isNull());
            EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("r @"))) << w->windowTitle().toStdString();
        }
        EXPECT_FALSE(Conn->dbsMain()->inTransaction());
        other.Release();
        CloseWindow(w);
        exec(Sub(k.Clean));
    }
}

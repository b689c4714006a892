// An editor's statements reach the object its window shows, on the real program: an editor of
// each kind holding a typed change, and another session drops its object, maybe making another
// under the same name. 作成 then sends nothing onto the newcomer: the first 作成 finds that
// the name no longer leads to the window's object and says so, and a second 作成 creates the
// object anew from the window's whole definition with CREATE, which the server refuses while
// the newcomer holds the name (the window says so) and otherwise makes (checked in the
// catalog). The same when the object is replaced while the close question stands.
#include "browser/fddlexec.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "controls/kdchklst.h"
#include "editors/editor_route_fixture.h"
#include "editors/sequence_editor.h"
#include "frames/grant_frame.h"
#include "platform/db/dbconnection.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using editorroute::Joined;

namespace {

QString GoneMark()
{
    return QStringLiteral("（オブジェクトは存在しません）");
}

QString Question()
{
    return QStringLiteral("情報が変更されています。コンパイルしますか？");
}

// One editor kind: how its object is made, dropped and replaced, the change typed into its
// window, and what the catalog holds under the object's name.
struct TKind {
    const char *Kind;
    // Makes the object.
    QString Make;
    // Drops it, as another session does.
    QString Drop;
    // Another object under the same name (same signature for a routine), made after the drop.
    QString Newcomer;
    // The window on the object, as the user opens it.
    std::function<TObjectEditor *()> Open;
    // The change typed into the window.
    std::function<void(TObjectEditor *)> Type;
    // What the catalog holds under the object's name (its OID and what the change touches):
    // the newcomer's must not move. Empty when nothing holds the name.
    QString State;
    // "t" when the object under that name holds the window's whole definition with the change.
    QString Holds;
};

class FollowedObjectCompileTest : public editorroute::EditorRouteTest
{
protected:
    void BeforeLogon() override
    {
        const QString s = schema();
        exec(QStringLiteral("CREATE TABLE %1.tt (a int, b int)").arg(s));
        exec(QStringLiteral("CREATE FUNCTION %1.trf() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'").arg(s));
        SchemaName = testdb::uniqueName(QStringLiteral("fz_sch"));
        RoleName = testdb::uniqueName(QStringLiteral("fz_role"));
    }
    void TearDown() override
    {
        exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(SchemaName));
        exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(RoleName));
        EditorRouteTest::TearDown();
    }

    // Every kind of editor with a compile of an existing object.
    QList<TKind> Kinds()
    {
        const QString s = schema();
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
        auto typeComment = [](TObjectEditor *W) {
            auto *box = W->findChild<QLineEdit *>(QStringLiteral("txtComment"));
            ASSERT_NE(box, nullptr);
            TypeInto(box, QStringLiteral("typed note"));
        };
        auto click = [](const char *Box) {
            return [Box](TObjectEditor *W) {
                auto *box = W->findChild<QCheckBox *>(QLatin1String(Box));
                ASSERT_NE(box, nullptr) << Box;
                ClickBox(box);
            };
        };
        // Typed into a memo: over the text found (the user's search selects it), or at its end.
        auto typeOver = [](const char *Memo, const QString &Found, const QString &Typed) {
            return [=](TObjectEditor *W) {
                if (QLatin1String(Memo) == QLatin1String("txtSource")) {
                    W->pagObject->setCurrentWidget(W->tabSource);
                    Flush();
                }
                auto *memo = W->findChild<TkdMemo *>(QLatin1String(Memo));
                ASSERT_NE(memo, nullptr) << Memo;
                memo->setFocus();
                if (Found.isEmpty())
                    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
                else
                    ASSERT_TRUE(memo->findFirst(Found, false, true, false, false, true, 0, 0)) << memo->text().toStdString();
                QTest::keyClicks(memo, Typed);
                Flush();
            };
        };
        const QString comment = QStringLiteral("obj_description(to_regclass('%1.%2'), 'pg_class') IS NOT DISTINCT FROM 'typed note'");
        return {
            {"table", QStringLiteral("CREATE TABLE %1.t1 (id int PRIMARY KEY, a text)").arg(s),
             QStringLiteral("DROP TABLE %1.t1").arg(s),
             QStringLiteral("CREATE TABLE %1.t1 (other int); COMMENT ON TABLE %1.t1 IS 'newcomer'").arg(s),
             listed(45, QStringLiteral("t1")), typeComment,
             QStringLiteral("SELECT c.oid || ':' || coalesce(obj_description(c.oid, 'pg_class'), '') FROM pg_class c "
                            "WHERE c.oid = to_regclass('%1.t1')").arg(s),
             QStringLiteral("SELECT %2 AND (SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE "
                            "attrelid = to_regclass('%1.t1') AND attnum > 0) = 'id,a' AND EXISTS (SELECT 1 FROM "
                            "pg_constraint WHERE conrelid = to_regclass('%1.t1') AND contype = 'p')")
                 .arg(s, comment.arg(s, QStringLiteral("t1")))},
            {"view", QStringLiteral("CREATE VIEW %1.v1 AS SELECT 1 AS x").arg(s), QStringLiteral("DROP VIEW %1.v1").arg(s),
             QStringLiteral("CREATE VIEW %1.v1 AS SELECT 'other'::text AS y; COMMENT ON VIEW %1.v1 IS 'newcomer'").arg(s),
             listed(47, QStringLiteral("v1")), typeComment,
             QStringLiteral("SELECT c.oid || ':' || coalesce(obj_description(c.oid, 'pg_class'), '') FROM pg_class c "
                            "WHERE c.oid = to_regclass('%1.v1')").arg(s),
             QStringLiteral("SELECT %2 AND EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = to_regclass('%1.v1') "
                            "AND attname = 'x')")
                 .arg(s, comment.arg(s, QStringLiteral("v1")))},
            {"function", QStringLiteral("CREATE FUNCTION %1.f1() RETURNS int LANGUAGE sql AS 'SELECT 1'").arg(s),
             QStringLiteral("DROP FUNCTION %1.f1()").arg(s),
             QStringLiteral("CREATE FUNCTION %1.f1() RETURNS int LANGUAGE sql AS 'SELECT 99'; "
                            "COMMENT ON FUNCTION %1.f1() IS 'newcomer'").arg(s),
             listed(52, QStringLiteral("f1")), typeOver("txtSource", QStringLiteral("SELECT 1"), QStringLiteral("SELECT 7")),
             QStringLiteral("SELECT p.oid || ':' || p.prosrc || ':' || coalesce(obj_description(p.oid, 'pg_proc'), '') "
                            "FROM pg_proc p WHERE p.oid = to_regprocedure('%1.f1()')").arg(s),
             QStringLiteral("SELECT prosrc = 'SELECT 7' FROM pg_proc WHERE oid = to_regprocedure('%1.f1()')").arg(s)},
            // One overload of a name, beside another that stays: its drop leaves the name to
            // the other overload, which is no object made under its names.
            {"overloaded function",
             QStringLiteral("CREATE OR REPLACE FUNCTION %1.fo(text) RETURNS int LANGUAGE sql AS 'SELECT 2'; "
                            "CREATE FUNCTION %1.fo(int) RETURNS int LANGUAGE sql AS 'SELECT 1'").arg(s),
             QStringLiteral("DROP FUNCTION %1.fo(int)").arg(s),
             QStringLiteral("CREATE FUNCTION %1.fo(int) RETURNS int LANGUAGE sql AS 'SELECT 99'; "
                            "COMMENT ON FUNCTION %1.fo(int) IS 'newcomer'").arg(s),
             [this, s]() -> TObjectEditor * {
                 QApplication::setActiveWindow(Main);
                 ShowThroughTaskBar(Conn);
                 const quint32 oid = scalar(QStringLiteral("SELECT '%1.fo(int)'::regprocedure::oid").arg(s)).toUInt();
                 QWidget *w = Conn->OpenObject(52, s, QStringLiteral("fo"), omSource, false, 0, oid);
                 Flush();
                 return qobject_cast<TObjectEditor *>(w);
             },
             typeOver("txtSource", QStringLiteral("SELECT 1"), QStringLiteral("SELECT 7")),
             QStringLiteral("SELECT p.oid || ':' || p.prosrc || ':' || coalesce(obj_description(p.oid, 'pg_proc'), '') "
                            "FROM pg_proc p WHERE p.oid = to_regprocedure('%1.fo(int)')").arg(s),
             QStringLiteral("SELECT prosrc = 'SELECT 7' FROM pg_proc WHERE oid = to_regprocedure('%1.fo(int)')").arg(s)},
            {"sequence", QStringLiteral("CREATE SEQUENCE %1.sq1").arg(s), QStringLiteral("DROP SEQUENCE %1.sq1").arg(s),
             QStringLiteral("CREATE SEQUENCE %1.sq1 INCREMENT 3; COMMENT ON SEQUENCE %1.sq1 IS 'newcomer'").arg(s),
             listed(58, QStringLiteral("sq1")),
             [](TObjectEditor *W) {
                 auto *box = W->findChild<QLineEdit *>(QStringLiteral("txtInc"));
                 ASSERT_NE(box, nullptr);
                 TypeInto(box, QStringLiteral("5"));
             },
             QStringLiteral("SELECT q.seqrelid || ':' || q.seqincrement FROM pg_sequence q "
                            "WHERE q.seqrelid = to_regclass('%1.sq1')").arg(s),
             QStringLiteral("SELECT seqincrement = 5 FROM pg_sequence WHERE seqrelid = to_regclass('%1.sq1')").arg(s)},
            {"trigger",
             QStringLiteral("CREATE TRIGGER tg1 BEFORE UPDATE ON %1.tt FOR EACH ROW EXECUTE FUNCTION %1.trf()").arg(s),
             QStringLiteral("DROP TRIGGER tg1 ON %1.tt").arg(s),
             QStringLiteral("CREATE TRIGGER tg1 AFTER INSERT ON %1.tt FOR EACH ROW EXECUTE FUNCTION %1.trf()").arg(s),
             listed(57, QStringLiteral("tg1")), click("chkDelete"),
             QStringLiteral("SELECT oid || ':' || pg_get_triggerdef(oid) FROM pg_trigger "
                            "WHERE tgrelid = to_regclass('%1.tt') AND tgname = 'tg1'").arg(s),
             QStringLiteral("SELECT pg_get_triggerdef(oid) LIKE '%BEFORE DELETE OR UPDATE%' FROM pg_trigger "
                            "WHERE tgrelid = to_regclass('%1.tt') AND tgname = 'tg1'").arg(s)},
            {"index", QStringLiteral("CREATE INDEX ix1 ON %1.tt (a)").arg(s), QStringLiteral("DROP INDEX %1.ix1").arg(s),
             QStringLiteral("CREATE INDEX ix1 ON %1.tt (b); COMMENT ON INDEX %1.ix1 IS 'newcomer'").arg(s),
             listed(46, QStringLiteral("ix1")), click("chkUnique"),
             QStringLiteral("SELECT c.oid || ':' || pg_get_indexdef(c.oid) FROM pg_class c "
                            "WHERE c.oid = to_regclass('%1.ix1')").arg(s),
             QStringLiteral("SELECT pg_get_indexdef(to_regclass('%1.ix1')) LIKE 'CREATE UNIQUE INDEX ix1 ON %%(a)'").arg(s)},
            {"constraint", QStringLiteral("ALTER TABLE %1.tt ADD CONSTRAINT ck1 CHECK (a > 0)").arg(s),
             QStringLiteral("ALTER TABLE %1.tt DROP CONSTRAINT ck1").arg(s),
             QStringLiteral("ALTER TABLE %1.tt ADD CONSTRAINT ck1 CHECK (a <> 5)").arg(s),
             listed(66, QStringLiteral("ck1")), typeOver("txtCheck", QString(), QStringLiteral(" AND a < 100")),
             QStringLiteral("SELECT oid || ':' || pg_get_constraintdef(oid) FROM pg_constraint "
                            "WHERE conrelid = to_regclass('%1.tt') AND conname = 'ck1'").arg(s),
             QStringLiteral("SELECT pg_get_constraintdef(oid) LIKE '%a > 0%a < 100%' FROM pg_constraint "
                            "WHERE conrelid = to_regclass('%1.tt') AND conname = 'ck1'").arg(s)},
            {"rule", QStringLiteral("CREATE RULE ru1 AS ON DELETE TO %1.tt DO INSTEAD NOTHING").arg(s),
             QStringLiteral("DROP RULE ru1 ON %1.tt").arg(s),
             QStringLiteral("CREATE RULE ru1 AS ON DELETE TO %1.tt WHERE old.b = 1 DO INSTEAD NOTHING").arg(s),
             listed(127, QStringLiteral("ru1")), typeOver("txtWhere", QString(), QStringLiteral("old.a > 5")),
             QStringLiteral("SELECT r.oid || ':' || pg_get_ruledef(r.oid) FROM pg_rewrite r "
                            "WHERE r.ev_class = to_regclass('%1.tt') AND r.rulename = 'ru1'").arg(s),
             QStringLiteral("SELECT pg_get_ruledef(r.oid) LIKE '%WHERE (old.a > 5)%' FROM pg_rewrite r "
                            "WHERE r.ev_class = to_regclass('%1.tt') AND r.rulename = 'ru1'").arg(s)},
            {"type", QStringLiteral("CREATE TYPE %1.ty1 AS (a integer)").arg(s), QStringLiteral("DROP TYPE %1.ty1").arg(s),
             QStringLiteral("CREATE TYPE %1.ty1 AS (z text); COMMENT ON TYPE %1.ty1 IS 'newcomer'").arg(s),
             listed(55, QStringLiteral("ty1")), typeOver("txtSource", QStringLiteral("integer"), QStringLiteral("bigint")),
             QStringLiteral("SELECT t.oid || ':' || coalesce(obj_description(t.oid, 'pg_type'), '') FROM pg_type t "
                            "WHERE t.oid = to_regtype('%1.ty1')").arg(s),
             QStringLiteral("SELECT format_type(a.atttypid, a.atttypmod) = 'bigint' FROM pg_attribute a JOIN pg_type t "
                            "ON t.typrelid = a.attrelid WHERE t.oid = to_regtype('%1.ty1') AND a.attname = 'a'").arg(s)},
            {"schema", QStringLiteral("CREATE SCHEMA %1").arg(SchemaName), QStringLiteral("DROP SCHEMA %1").arg(SchemaName),
             QStringLiteral("CREATE SCHEMA %1; COMMENT ON SCHEMA %1 IS 'newcomer'").arg(SchemaName),
             opened(4, SchemaName), click("chkUsage"),
             QStringLiteral("SELECT oid || ':' || coalesce(nspacl::text, '') FROM pg_namespace WHERE nspname = '%1'")
                 .arg(SchemaName),
             QStringLiteral("SELECT has_schema_privilege('public', '%1', 'USAGE')").arg(SchemaName)},
            {"role", QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(RoleName), QStringLiteral("DROP ROLE %1").arg(RoleName),
             QStringLiteral("CREATE ROLE %1 NOLOGIN; COMMENT ON ROLE %1 IS 'newcomer'").arg(RoleName),
             opened(68, RoleName), click("chkCreateDB"),
             QStringLiteral("SELECT oid || ':' || rolcreatedb FROM pg_roles WHERE rolname = '%1'").arg(RoleName),
             QStringLiteral("SELECT rolcreatedb FROM pg_roles WHERE rolname = '%1'").arg(RoleName)},
        };
    }

    // The object made for a flow and its window opened.
    TObjectEditor *OpenMade(const TKind &K)
    {
        exec(K.Make);
        ShowFreshList();
        return K.Open();
    }
    // The same with the change typed.
    TObjectEditor *OpenTyped(const TKind &K)
    {
        TObjectEditor *w = OpenMade(K);
        if (w)
            K.Type(w);
        return w;
    }

    QString SchemaName, RoleName;
};

// Each statement of the program's own connection while it lives, and whether a transaction
// stood as it was sent.
class TSentStatements
{
public:
    explicit TSentStatements(db::Connection *C) : FConnection(C)
    {
        C->setStatementObserver([this](const QString &Sql) {
            Sent << (FConnection->inTransaction() ? QStringLiteral("in: ") : QStringLiteral("out: ")) + Sql.simplified();
        });
    }
    ~TSentStatements() { Stop(); }
    void Stop() { FConnection->setStatementObserver({}); }
    // The first statement sent whose text starts so; -1 when none was.
    int First(const QString &Start) const
    {
        for (int i = 0; i < Sent.size(); ++i)
            if (Sent.at(i).section(QStringLiteral(": "), 1).startsWith(Start))
                return i;
        return -1;
    }
    bool Inside(int I) const { return I >= 0 && Sent.at(I).startsWith(QStringLiteral("in: ")); }
    std::string Shown() const { return Sent.join(u'\n').toStdString(); }
    QStringList Sent;

private:
    db::Connection *FConnection;
};

} // namespace

// The object replaced by another session (dropped, another made under its name): the first
// 作成 says so and sends nothing; the window then shows that its object is gone and keeps what
// was typed, and the second 作成 creates the object with CREATE, which the server refuses (the
// run log or the error box tells it). The newcomer is never touched. Before, the view editor's
// 作成 sent COMMENT ON VIEW onto the newcomer, and the other editors altered it by name.
TEST_F(FollowedObjectCompileTest, NothingIsSentOntoAnObjectMadeUnderTheNameMeanwhile)
{
    for (const TKind &k : Kinds()) {
        SCOPED_TRACE(k.Kind);
        QPointer<TObjectEditor> w = OpenTyped(k);
        ASSERT_FALSE(w.isNull());
        ASSERT_TRUE(w->Modified());
        exec(k.Drop);
        exec(k.Newcomer);
        const QString newcomer = scalar(k.State);
        ASSERT_FALSE(newcomer.isEmpty());

        ClearBoxes();
        const QStringList firstLogs = ClickTold(w);
        EXPECT_TRUE(firstLogs.isEmpty()) << Joined(firstLogs).toStdString();
        ASSERT_FALSE(Boxes.isEmpty());
        EXPECT_TRUE(Boxes.last().contains(QStringLiteral("同じ名前の別のオブジェクト"))) << Joined(Boxes).toStdString();
        EXPECT_TRUE(Boxes.last().contains(QStringLiteral("何も実行しませんでした"))) << Joined(Boxes).toStdString();
        EXPECT_EQ(IconOf(Boxes.size() - 1), MB_ICONWARNING);
        EXPECT_EQ(scalar(k.State), newcomer);
        ASSERT_FALSE(w.isNull());
        EXPECT_TRUE(w->ObjectGone());
        EXPECT_TRUE(w->Modified());
        EXPECT_TRUE(w->windowTitle().contains(GoneMark())) << w->windowTitle().toStdString();

        // 作成 again: a create, which the server refuses while the newcomer holds the name.
        ClearBoxes();
        const QStringList logs = ClickTold(w);
        const QString told = Joined(Boxes + logs);
        EXPECT_TRUE(told.contains(QStringLiteral("already exists"))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("OR REPLACE"))) << told.toStdString();
        EXPECT_EQ(scalar(k.State), newcomer);
        ASSERT_FALSE(w.isNull());
        EXPECT_TRUE(w->ObjectGone());
        EXPECT_TRUE(w->Modified());
        EXPECT_FALSE(Conn->dbsMain()->inTransaction());
        CloseWindow(w);
        exec(k.Drop);
    }
}

// The object dropped by another session and nothing made under its name: the first 作成 says
// that it is gone and sends nothing; the second creates it from the window's whole definition
// with the typed change (checked in the catalog), and the window follows the new object.
// Before, the view editor sent only its changed comments ("relation does not exist").
TEST_F(FollowedObjectCompileTest, AnObjectDroppedMeanwhileIsCreatedFromTheWholeWindow)
{
    for (const TKind &k : Kinds()) {
        SCOPED_TRACE(k.Kind);
        QPointer<TObjectEditor> w = OpenTyped(k);
        ASSERT_FALSE(w.isNull());
        exec(k.Drop);

        ClearBoxes();
        ClickTold(w);
        ASSERT_FALSE(Boxes.isEmpty());
        EXPECT_TRUE(Boxes.last().contains(QStringLiteral("削除されています"))) << Joined(Boxes).toStdString();
        EXPECT_TRUE(Boxes.last().contains(QStringLiteral("作成(C) で新しいオブジェクトとして作成できます")))
            << Joined(Boxes).toStdString();
        EXPECT_FALSE(Boxes.last().contains(QStringLiteral("同じ名前の別のオブジェクト"))) << Joined(Boxes).toStdString();
        EXPECT_TRUE(scalar(k.State).isEmpty()) << "something was made by the first 作成";
        ASSERT_FALSE(w.isNull());
        EXPECT_TRUE(w->ObjectGone());

        ClearBoxes();
        const QStringList logs = ClickTold(w);
        EXPECT_EQ(scalar(k.Holds), QStringLiteral("t")) << Joined(Boxes + logs).toStdString();
        ASSERT_FALSE(w.isNull());
        EXPECT_FALSE(w->ObjectGone());
        EXPECT_FALSE(w->Modified());
        EXPECT_FALSE(w->windowTitle().contains(GoneMark())) << w->windowTitle().toStdString();
        EXPECT_TRUE(w->actDelete->isEnabled());
        CloseWindow(w);
        exec(k.Drop);
    }
}

// A question stands, and meanwhile another session replaces the object: 終了 on a window
// holding a change ("情報が変更されています。コンパイルしますか？") and 削除 ("オブジェクトを削除しますか？").
// はい sends nothing onto the newcomer and the window says so; the window with the change stays
// open with it. Before, はい altered or dropped the newcomer by name.
TEST_F(FollowedObjectCompileTest, YesToAQuestionSendsNothingOntoAnObjectReplacedWhileItStood)
{
    struct Tool {
        const char *what;
        bool typed; // the window holds a typed change
        QString question;
        QAction *TObjectEditor::*action;
    };
    const Tool tools[] = {{"終了", true, Question(), &TObjectEditor::actExit},
                          {"削除", false, QStringLiteral("オブジェクトを削除しますか？"), &TObjectEditor::actDelete}};
    for (const Tool &t : tools) {
        for (const TKind &k : Kinds()) {
            SCOPED_TRACE(std::string(t.what) + " of the " + k.Kind);
            QPointer<TObjectEditor> w = t.typed ? OpenTyped(k) : OpenMade(k);
            ASSERT_FALSE(w.isNull());
            QString newcomer;
            OnBox = [&](MessageBoxRequest &r) {
                if (r.text != t.question)
                    return;
                exec(k.Drop);
                exec(k.Newcomer);
                newcomer = scalar(k.State);
            };
            ClearBoxes();
            Answers = {IDYES};
            const QStringList logs = ClickTold(w, w->*t.action);
            OnBox = nullptr;
            EXPECT_TRUE(logs.isEmpty()) << Joined(logs).toStdString();
            ASSERT_FALSE(newcomer.isEmpty()) << Joined(Boxes).toStdString();
            ASSERT_EQ(Boxes.size(), 2) << Joined(Boxes).toStdString();
            EXPECT_EQ(Boxes.first(), t.question);
            EXPECT_TRUE(Boxes.last().contains(QStringLiteral("同じ名前の別のオブジェクト"))) << Joined(Boxes).toStdString();
            EXPECT_EQ(scalar(k.State), newcomer);
            EXPECT_FALSE(Conn->dbsMain()->inTransaction());
            if (t.typed) {
                ASSERT_FALSE(w.isNull()) << "the window closed with the typed change";
                EXPECT_TRUE(w->Modified());
                EXPECT_TRUE(w->ObjectGone());
            } else {
                // A window without changes then follows the catalog as after any drop (it shows
                // the object now under the name, or closes); the newcomer stays.
                Flush();
                EXPECT_EQ(scalar(k.State), newcomer);
            }
            CloseWindow(w);
            exec(k.Drop);
        }
    }
}

// Another session renames the object (a table) or the table of the object (an index's) after
// the change was typed: the first 作成 sends nothing, says so and shows the names of now; the
// second compiles the object under them. The index is re-created on its table's new name.
TEST_F(FollowedObjectCompileTest, AnObjectRenamedMeanwhileIsCompiledUnderItsNamesOfNow)
{
    const QString s = schema();
    exec(QStringLiteral("CREATE TABLE %1.rt (a int, b int); CREATE INDEX rix ON %1.rt (a)").arg(s));
    struct Case {
        const char *what;
        int code;
        QString name;
        std::function<void(TObjectEditor *)> type;
        QString rename;
        QString shownName, shownTable; // the window's names afterwards
        QString holds;
    };
    const QList<Case> cases = {
        {"table renamed", 45, QStringLiteral("rt"),
         [](TObjectEditor *W) { TypeInto(W->findChild<QLineEdit *>(QStringLiteral("txtComment")), QStringLiteral("typed note")); },
         QStringLiteral("ALTER TABLE %1.rt RENAME TO rt2").arg(s), QStringLiteral("rt2"), QString(),
         QStringLiteral("SELECT obj_description(to_regclass('%1.rt2'), 'pg_class') = 'typed note'").arg(s)},
        {"the index's table renamed", 46, QStringLiteral("rix"),
         [](TObjectEditor *W) { ClickBox(W->findChild<QCheckBox *>(QStringLiteral("chkUnique"))); },
         QStringLiteral("ALTER TABLE %1.rt2 RENAME TO rt3").arg(s), QStringLiteral("rix"), QStringLiteral("rt3"),
         QStringLiteral("SELECT pg_get_indexdef(to_regclass('%1.rix')) LIKE 'CREATE UNIQUE INDEX rix ON %%.rt3 %%(a)'").arg(s)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ShowFreshList();
        QPointer<TObjectEditor> w = OpenListed<TObjectEditor>(c.code, c.name);
        ASSERT_FALSE(w.isNull());
        c.type(w);
        ASSERT_TRUE(w->Modified());
        exec(c.rename);
        ClearBoxes();
        ClickTold(w);
        ASSERT_FALSE(Boxes.isEmpty());
        EXPECT_TRUE(Boxes.last().contains(QStringLiteral("に変更されています"))) << Joined(Boxes).toStdString();
        EXPECT_TRUE(Boxes.last().contains(QStringLiteral("何も実行しませんでした"))) << Joined(Boxes).toStdString();
        ASSERT_FALSE(w.isNull());
        EXPECT_FALSE(w->ObjectGone());
        EXPECT_TRUE(w->Modified());
        EXPECT_EQ(w->NameText(), c.shownName);
        if (!c.shownTable.isEmpty()) {
            auto *table = w->findChild<QComboBox *>(QStringLiteral("cmbTableName"));
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->currentText(), c.shownTable);
        }
        ClearBoxes();
        const QStringList logs = ClickTold(w);
        EXPECT_EQ(scalar(c.holds), QStringLiteral("t")) << Joined(Boxes + logs).toStdString();
        ASSERT_FALSE(w.isNull());
        EXPECT_FALSE(w->Modified());
        CloseWindow(w);
    }
}

// A privilege ticked on the privileges page of a table that another session then drops: 作成
// (twice: the first says the table is gone) creates the table with its columns and grants
// what the page shows. Before, the page's GRANT went by name alone.
TEST_F(FollowedObjectCompileTest, AGoneTableIsMadeWithThePrivilegesItsPageShows)
{
    const QString s = schema();
    exec(QStringLiteral("CREATE TABLE %1.tg (id int PRIMARY KEY, note text)").arg(s));
    ShowFreshList();
    QPointer<TObjectEditor> w = OpenListed<TObjectEditor>(45, QStringLiteral("tg"));
    ASSERT_FALSE(w.isNull());
    TickPublic(w, QStringLiteral("SELECT"));

    exec(QStringLiteral("DROP TABLE %1.tg").arg(s));
    ClearBoxes();
    ClickTold(w);
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.last().contains(QStringLiteral("削除されています"))) << Joined(Boxes).toStdString();
    ASSERT_FALSE(w.isNull());
    ASSERT_TRUE(w->ObjectGone());
    ClearBoxes();
    const QStringList logs = ClickTold(w);
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute "
                                    "WHERE attrelid = to_regclass('%1.tg') AND attnum > 0").arg(s)),
              QStringLiteral("id,note"))
        << Joined(Boxes + logs).toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT has_table_privilege('public', '%1.tg', 'SELECT')").arg(s)), QStringLiteral("t"));
    ASSERT_FALSE(w.isNull());
    EXPECT_FALSE(w->ObjectGone());
    CloseWindow(w);
}

// A sequence window without changes, and another session replaces the sequence (dropped, made
// again under its name) before the catalog notice reaches the window: 加算 advances nothing
// and says so. Before, its NEXTVAL by name advanced the newcomer.
TEST_F(FollowedObjectCompileTest, AdvanceMovesNoSequenceMadeUnderTheNameMeanwhile)
{
    const QString s = schema();
    exec(QStringLiteral("CREATE SEQUENCE %1.sqa START 10").arg(s));
    ShowFreshList();
    QPointer<TfrmSeq> w = OpenListed<TfrmSeq>(58, QStringLiteral("sqa"));
    ASSERT_FALSE(w.isNull());
    ASSERT_TRUE(w->btnInc->isVisible());
    ASSERT_TRUE(w->btnInc->isEnabled());
    exec(QStringLiteral("DROP SEQUENCE %1.sqa; CREATE SEQUENCE %1.sqa START 100").arg(s));
    const QString state = QStringLiteral("SELECT q.seqrelid || ':' || coalesce(s.last_value::text, '-') FROM pg_sequence q "
                                         "JOIN pg_sequences s ON s.schemaname = '%1' AND s.sequencename = 'sqa' "
                                         "WHERE q.seqrelid = to_regclass('%1.sqa')")
                              .arg(s);
    const QString newcomer = scalar(state);
    ASSERT_TRUE(newcomer.endsWith(QStringLiteral(":-"))) << newcomer.toStdString();

    ClearBoxes();
    QTest::mouseClick(w->btnInc, Qt::LeftButton);
    Flush();
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.last().contains(QStringLiteral("同じ名前の別のオブジェクト"))) << Joined(Boxes).toStdString();
    EXPECT_TRUE(Boxes.last().contains(QStringLiteral("何も実行しませんでした"))) << Joined(Boxes).toStdString();
    EXPECT_EQ(IconOf(Boxes.size() - 1), MB_ICONWARNING);
    EXPECT_EQ(scalar(state), newcomer);
    EXPECT_FALSE(Conn->dbsMain()->inTransaction());
    CloseWindow(w.data());
}

// In automatic commit the view editor's statements run in one transaction with the check that
// its view still stands under its names: 作成's COMMENT and 削除's DROP are sent inside the
// transaction the check ran in, which ends once they are done. Before, the view editor had no
// transaction: its check ran just before its statements, each on its own.
TEST_F(FollowedObjectCompileTest, TheViewEditorChecksItsViewInTheTransactionOfItsStatements)
{
    const QString s = schema();
    const struct {
        const char *what;
        bool typed;
        QAction *TObjectEditor::*action;
        QString statement; // the start of the statement the action sends
    } cases[] = {
        {"作成", true, &TObjectEditor::actCompile, QStringLiteral("COMMENT ON VIEW")},
        {"削除", false, &TObjectEditor::actDelete, QStringLiteral("DROP VIEW")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        exec(QStringLiteral("CREATE VIEW %1.vt AS SELECT 1 AS x").arg(s));
        ShowFreshList();
        QPointer<TObjectEditor> w = OpenListed<TObjectEditor>(47, QStringLiteral("vt"));
        ASSERT_FALSE(w.isNull());
        if (c.typed)
            TypeInto(w->findChild<QLineEdit *>(QStringLiteral("txtComment")), QStringLiteral("typed note"));
        ASSERT_FALSE(Conn->dbsMain()->inTransaction());
        TSentStatements sent(Conn->dbsMain());
        ClearBoxes();
        if (!c.typed)
            Answers = {IDYES}; // オブジェクトを削除しますか？
        ClickTold(w, w->*c.action);
        sent.Stop();
        const int check = sent.First(QStringLiteral("WITH w AS (SELECT * FROM unnest"));
        const int statement = sent.First(c.statement);
        ASSERT_GE(check, 0) << sent.Shown();
        ASSERT_GT(statement, check) << sent.Shown();
        EXPECT_TRUE(sent.Inside(check)) << sent.Shown();
        EXPECT_TRUE(sent.Inside(statement)) << sent.Shown();
        EXPECT_FALSE(Conn->dbsMain()->inTransaction());
        if (c.typed)
            EXPECT_EQ(scalar(QStringLiteral("SELECT obj_description('%1.vt'::regclass, 'pg_class')").arg(s)),
                      QStringLiteral("typed note"))
                << Joined(Boxes).toStdString();
        else
            EXPECT_EQ(scalar(QStringLiteral("SELECT to_regclass('%1.vt') IS NULL").arg(s)), QStringLiteral("t"))
                << Joined(Boxes).toStdString();
        CloseWindow(w);
        exec(QStringLiteral("DROP VIEW IF EXISTS %1.vt").arg(s));
    }
}

// A sequence created again from its source page gets back the last value the window shows in
// the transaction of its compile, after the identity check of that run and before its end.
// Before, the setval ran after the commit, by name, outside the check. Also when the sequence
// was dropped by another session and 作成 makes it anew from the window.
TEST_F(FollowedObjectCompileTest, ARecreatedSequenceGetsItsValueInsideItsCompile)
{
    const QString s = schema();
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "dropped meanwhile" : "from the source page");
        exec(QStringLiteral("CREATE SEQUENCE %1.sqv; SELECT setval('%1.sqv', 40)").arg(s));
        const QString before = scalar(QStringLiteral("SELECT to_regclass('%1.sqv')::oid").arg(s));
        ShowFreshList();
        QPointer<TObjectEditor> w = OpenListed<TObjectEditor>(58, QStringLiteral("sqv"));
        ASSERT_FALSE(w.isNull());
        ShowPage(w, w->tabSource);
        w->txtSource->setFocus();
        ASSERT_TRUE(w->txtSource->findFirst(QStringLiteral("INCREMENT 1"), false, true, false, false, true, 0, 0));
        QTest::keyClicks(w->txtSource, QStringLiteral("INCREMENT 4"));
        Flush();
        if (gone) {
            exec(QStringLiteral("DROP SEQUENCE %1.sqv").arg(s));
            ClearBoxes();
            ClickTold(w); // says that it is gone
            ASSERT_FALSE(w.isNull());
            ASSERT_TRUE(w->ObjectGone()) << Joined(Boxes).toStdString();
        }
        TSentStatements sent(Conn->dbsMain());
        ClearBoxes();
        const QStringList logs = ClickTold(w);
        sent.Stop();
        const int create = sent.First(QStringLiteral("CREATE SEQUENCE"));
        const int setval = sent.First(QStringLiteral("SELECT setval("));
        ASSERT_GE(create, 0) << sent.Shown() << Joined(Boxes + logs).toStdString();
        ASSERT_GT(setval, create) << sent.Shown();
        EXPECT_TRUE(sent.Inside(create)) << sent.Shown();
        EXPECT_TRUE(sent.Inside(setval)) << sent.Shown();
        EXPECT_FALSE(Conn->dbsMain()->inTransaction());
        // A sequence made anew (another OID) that carries on after the value shown.
        EXPECT_NE(scalar(QStringLiteral("SELECT to_regclass('%1.sqv')::oid").arg(s)), before);
        EXPECT_EQ(scalar(QStringLiteral("SELECT last_value || ':' || seqincrement FROM %1.sqv, pg_sequence "
                                        "WHERE seqrelid = '%1.sqv'::regclass").arg(s)),
                  QStringLiteral("40:4"))
            << Joined(Boxes + logs).toStdString();
        CloseWindow(w);
        exec(QStringLiteral("DROP SEQUENCE IF EXISTS %1.sqv").arg(s));
    }
}

// The gate of every statement on an existing object sees what the statement will reach, whatever
// the isolation level of the session: on the real program logged on to a database of the test's
// own whose default (the database's, or the login role's in it) is READ COMMITTED, REPEATABLE
// READ or SERIALIZABLE, with 「編集時に自動的に COMMIT する」 on (each command in a transaction of
// its own) and off (the user's own block, whose snapshot was taken before). Each route the user
// takes — the list's 削除 and F2, the table editor's 作成 of a comment, a change and a deletion on
// a table's data page, a grantee ticked in the privilege window — while another session renames
// the object and makes a newcomer under its name, committed before the click or held open across
// it (committed once the program waits on its lock). The catalog by OID is the judge.
#include "controls/dbgrid_clicks.h"
#include "controls/kddbmodel.h"
#include "editors/isolation_route_fixture.h"
#include "editors/grant_window.h"
#include "frames/data_frame.h"
#include "support/session_wait.h"
#include "support/testdb_program.h"
#include "support/typing.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using editorroute::Joined;
using editorroute::kIsolations;
using editorroute::TIsolation;

namespace {

class GateIsolationTest : public editorroute::IsolationRouteTest, public GridClicks
{
protected:
    using GridClicks::ClickCell;
    using editorroute::EditorRouteTest::ClickCell;

    void SetOptions(TkdOption &Option) override
    {
        IsolationRouteTest::SetOptions(Option);
        Option.UpdateMode = true; // a table's data opens editable
    }
    // A table h12.Name (id, v) with two rows and a comment, listed afresh; its OID.
    QString MakeTable(const QString &Name)
    {
        Db(QStringLiteral("CREATE TABLE h12.%1 (id int PRIMARY KEY, v text); INSERT INTO h12.%1 VALUES (1, 'a'), (2, 'b');"
                          "COMMENT ON TABLE h12.%1 IS 'mine'")
               .arg(Name));
        return Ask(QStringLiteral("SELECT 'h12.%1'::regclass::oid").arg(Name));
    }
    QString RenameTable(const QString &Name) { return QStringLiteral("ALTER TABLE h12.%1 RENAME TO %1_keep").arg(Name); }
    QString NewcomerTable(const QString &Name)
    {
        return QStringLiteral("CREATE TABLE h12.%1 AS SELECT * FROM h12.%1_keep; ALTER TABLE h12.%1 ADD PRIMARY KEY (id);"
                              "COMMENT ON TABLE h12.%1 IS 'newcomer'")
            .arg(Name);
    }
    // The table of that OID and the newcomer under its old name, as they must stand: the one
    // renamed by the other session with its rows (Rows: id and v of each) and comment, the other
    // as it was made, a copy of those rows.
    void ExpectBothStand(const QString &Name, const QString &Oid, const QString &Told, const QString &Rows = QStringLiteral("1a,2b"))
    {
        const QString was = Ask(QStringLiteral("SELECT relname FROM pg_class WHERE oid = %1").arg(Oid));
        EXPECT_EQ(was, Name + QStringLiteral("_keep")) << Told.toStdString();
        auto state = [&](const QString &Table) {
            return Ask(QStringLiteral("SELECT obj_description('h12.%1'::regclass, 'pg_class') || ':' || (SELECT string_agg(id || v, ',' "
                                      "ORDER BY id) FROM h12.%1)")
                           .arg(Table));
        };
        if (was == Name + QStringLiteral("_keep"))
            EXPECT_EQ(state(was), QStringLiteral("mine:") + Rows) << Told.toStdString();
        const bool newcomer = !Ask(QStringLiteral("SELECT to_regclass('h12.%1')").arg(Name)).isEmpty();
        EXPECT_TRUE(newcomer) << "the newcomer under the old name is gone: " << Told.toStdString();
        if (newcomer)
            EXPECT_EQ(state(Name), QStringLiteral("newcomer:") + Rows) << Told.toStdString();
    }
    static QString Moved(const QString &Name)
    {
        return QStringLiteral("「h12.%1」：このオブジェクトの名前は「h12.%1_keep」に変更されています。").arg(Name);
    }
    // The table's row chosen in the list, as the user clicks it (the list read afresh first).
    bool ChooseTable(const QString &Name)
    {
        ShowFreshList();
        return ClickTreeNode(45) && WaitFor([&] { return Listed(Name); }, 20000) && ClickListRow(Name);
    }

};

} // namespace

// 削除 (Delete, はい) and F2 (a new name typed, Enter) on the list's row of table tN. The chosen
// table stands under the other session's name and the newcomer under the old one, with their
// rows and comments; the box names what moved and that nothing ran, or that what ran was undone.
// Before, under REPEATABLE READ and SERIALIZABLE (held open across the click; and in the user's
// block, committed before it too), 削除 dropped the newcomer saying 「オブジェクトが削除されました。」
// and F2 renamed it.
TEST_F(GateIsolationTest, TheListsDropAndRenameReachTheChosenTableOnly)
{
    for (const bool rename : {false, true}) {
        SCOPED_TRACE(rename ? "F2" : "削除");
        ForEachCase([&](const TIsolation &K, bool Held, int N) {
            const QString name = QStringLiteral("%1%2").arg(rename ? "r" : "d").arg(N);
            const QString oid = MakeTable(name);
            UserCommits(K);
            ASSERT_TRUE(ChooseTable(name));
            bool committed = false;
            const auto other = Other(Held, RenameTable(name), NewcomerTable(name), committed);
            ClearBoxes();
            Answers = {IDYES};
            if (rename) {
                ASSERT_TRUE(typing::RenameInPlace(Conn->lstObject, name + QStringLiteral("z")));
            } else {
                Conn->lstObject->setFocus();
                QTest::keyClick(Conn->lstObject, Qt::Key_Delete);
            }
            Flush();
            Answers.clear();
            const QString told = Joined(Boxes);
            if (Held)
                EXPECT_TRUE(committed) << told.toStdString();
            UserCommits(K);
            ExpectBothStand(name, oid, told);
            EXPECT_FALSE(told.contains(QStringLiteral("オブジェクトが削除されました。"))) << told.toStdString();
            EXPECT_TRUE(told.contains(Moved(name) + (Held ? QStringLiteral("実行した文はすべて取り消しました。")
                                                          : QStringLiteral("何も実行しませんでした。"))))
                << told.toStdString();
            if (other)
                other->Release();
        });
    }
}

// The table editor of tN: a comment typed, 作成 (the preview's OK). The comment never lands on
// the newcomer; the box says the table was renamed. Before, under REPEATABLE READ and
// SERIALIZABLE the newcomer got the typed comment and the run log said it went well.
TEST_F(GateIsolationTest, AnEditorsChangeReachesItsTableOnly)
{
    ForEachCase([&](const TIsolation &K, bool Held, int N) {
        const QString name = QStringLiteral("e%1").arg(N);
        const QString oid = MakeTable(name);
        UserCommits(K);
        ShowFreshList();
        QPointer<TObjectEditor> w = OpenListed<TObjectEditor>(45, name);
        ASSERT_FALSE(w.isNull());
        TypeInto(w->findChild<QLineEdit *>(QStringLiteral("txtComment")), QStringLiteral("typed note"));
        ASSERT_TRUE(w->Modified());
        bool committed = false;
        const auto other = Other(Held, RenameTable(name), NewcomerTable(name), committed);
        ClearBoxes();
        const QStringList logs = ClickTold(w);
        const QString told = Joined(Boxes + logs);
        if (Held)
            EXPECT_TRUE(committed) << told.toStdString();
        UserCommits(K);
        ExpectBothStand(name, oid, told);
        EXPECT_FALSE(told.contains(QStringLiteral("正常に終了"))) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("に変更されています。"))) << told.toStdString();
        if (other)
            other->Release();
        CloseWindow(w);
    });
}

// The data page of tN: a value typed into record 1 and the record left, or record 1 deleted
// (Ctrl+Delete, OK). In the user's block the page was opened before the user's COMMIT, which
// lets the other session take the table. The write is undone and refused saying the table was
// renamed; both tables keep their rows. Before, in the user's REPEATABLE READ or SERIALIZABLE
// block the refusal said the row was not found, as if another session had changed it.
TEST_F(GateIsolationTest, AGridsChangeAndDeletionReachTheShownTableOnly)
{
    for (const bool deletion : {false, true}) {
        SCOPED_TRACE(deletion ? "deletion" : "change");
        ForEachCase([&](const TIsolation &K, bool Held, int N) {
            const QString name = QStringLiteral("%1%2").arg(deletion ? "gd" : "gc").arg(N);
            const QString oid = MakeTable(name);
            UserCommits(K);
            ASSERT_TRUE(ChooseTable(name));
            QAction *open = Conn->Action(QStringLiteral("actOpenData"));
            ASSERT_TRUE(open && open->isEnabled());
            open->trigger();
            Flush();
            TfrmTable *table = nullptr;
            for (TfrmTable *t : Children<TfrmTable>())
                if (t->NameText() == name)
                    table = t;
            ASSERT_NE(table, nullptr);
            TfraData *f = table->fraData;
            ASSERT_TRUE(f->qryData()->isActive());
            TkdDBGridV &grid = *f->grdData1();
            const int v = ItemOf(grid, QStringLiteral("v"));
            // A first change, stored in the shown table: the page knows the table's names since.
            ClickCell(grid, 1, v);
            ASSERT_NE(grid.InplaceEditor(), nullptr);
            grid.InplaceEditor()->Edit()->selectAll();
            QTest::keyClicks(grid.InplaceEditor()->Edit(), QStringLiteral("b2"));
            Flush();
            Key(Qt::Key_Up);
            ASSERT_EQ(f->qryData()->state(), db::DataSet::State::Browse) << Joined(Boxes).toStdString();
            if (K.OwnBlock) {
                // The rows read, the user commits; the list read afresh takes the block's snapshot.
                UserCommits(K);
                ShowFreshList();
                ShowThroughTaskBar(table);
            }
            bool committed = false;
            const auto other = Other(Held, RenameTable(name), NewcomerTable(name), committed);
            ClearBoxes();
            if (deletion) {
                ClickCell(grid, 0, v);
                Answers = {IDOK};
                Key(Qt::Key_Delete, Qt::ControlModifier);
            } else {
                ClickCell(grid, 0, v);
                ASSERT_NE(grid.InplaceEditor(), nullptr);
                QLineEdit *edit = grid.InplaceEditor()->Edit();
                edit->selectAll();
                QTest::keyClicks(edit, QStringLiteral("mine"));
                Flush();
                Key(Qt::Key_Down);
            }
            Flush();
            Answers.clear();
            const QString told = Joined(Boxes);
            if (Held)
                EXPECT_TRUE(committed) << told.toStdString();
            EXPECT_TRUE(Boxes.value(Boxes.size() - 1).contains(Moved(name) + QStringLiteral("変更は取り消されました。")))
                << told.toStdString();
            if (!deletion && f->qryData()->state() == db::DataSet::State::Edit) {
                Key(Qt::Key_Escape);
                Key(Qt::Key_Escape);
            }
            UserCommits(K);
            ExpectBothStand(name, oid, told, QStringLiteral("1a,2b2"));
            if (other)
                other->Release();
            table->CloseWindow();
            Flush();
        });
    }
}

// 権限(G) on table tN, a role's row clicked, SELECT ticked, 実行 (はい); another session renames
// that role and makes another of its name. Committed before 実行: nothing is granted and the box
// names the role and its new name. Held open (the GRANT names the role before the rename is
// committed): the role clicked gets SELECT. The newcomer never gets anything. Before, in the
// user's REPEATABLE READ or SERIALIZABLE block the GRANT reached the newcomer with
// 「権限を付与しました。」.
TEST_F(GateIsolationTest, TheGranteeClickedIsTheRoleThatGetsThePrivilege)
{
    ForEachCase([&](const TIsolation &K, bool Held, int N) {
        const QString name = QStringLiteral("p%1").arg(N);
        const QString table = MakeTable(name);
        const QString role = testdb::uniqueName(QStringLiteral("iso_g"));
        FRoles << role << role + QStringLiteral("_keep");
        Db(QStringLiteral("CREATE ROLE %1").arg(role));
        const QString roleOid = Ask(QStringLiteral("SELECT '%1'::regrole::oid").arg(role));
        UserCommits(K);
        ASSERT_TRUE(ChooseTable(name));
        Conn->Action(QStringLiteral("actGrant"))->trigger();
        Flush();
        auto *g = qobject_cast<TfrmGrant *>(ActiveWindow());
        ASSERT_NE(g, nullptr);
        const QList<QTreeWidgetItem *> hits = g->lstUser->findItems(role, Qt::MatchExactly, 0);
        ASSERT_EQ(hits.size(), 1);
        g->lstUser->setFocus();
        g->lstUser->scrollToItem(hits.first());
        QTest::mouseClick(g->lstUser->viewport(), Qt::LeftButton, {}, g->lstUser->visualItemRect(hits.first()).center());
        Flush();
        int select = -1;
        for (int i = 0; i < g->chkGrant->count() && select < 0; ++i)
            if (g->chkGrant->item(i)->text().startsWith(QStringLiteral("SELECT")))
                select = i;
        ClickLine(g->chkGrant, select);
        ASSERT_TRUE(g->Modified());

        bool committed = false;
        const auto other = Other(Held, QStringLiteral("ALTER ROLE %1 RENAME TO %1_keep").arg(role),
                                 QStringLiteral("CREATE ROLE %1").arg(role), committed);
        ClearBoxes();
        Answers = {IDYES};
        QTest::mouseClick(g->tolCmd->widgetForAction(g->actExec), Qt::LeftButton);
        Flush();
        Answers.clear();
        // The GRANT waits for nothing of the rename: the other session commits now.
        if (other && !committed)
            testdb::exec(other->conn(), QStringLiteral("COMMIT"));
        const QString told = Joined(Boxes);
        UserCommits(K);
        auto held = [&](const QString &Role) {
            return Ask(QStringLiteral("SELECT coalesce(string_agg(x.privilege_type, ','), '') FROM pg_class c, aclexplode(c.relacl) x "
                                      "WHERE c.oid = %1 AND x.grantee = %2")
                           .arg(table, Role));
        };
        EXPECT_EQ(Ask(QStringLiteral("SELECT rolname FROM pg_roles WHERE oid = %1").arg(roleOid)), role + QStringLiteral("_keep"));
        const QString newcomer = Ask(QStringLiteral("SELECT '%1'::regrole::oid").arg(role));
        ASSERT_FALSE(newcomer.isEmpty());
        EXPECT_EQ(held(newcomer), QString()) << told.toStdString();
        if (Held) {
            EXPECT_EQ(held(roleOid), QStringLiteral("SELECT")) << told.toStdString();
            EXPECT_TRUE(told.endsWith(QStringLiteral("権限を付与しました。"))) << told.toStdString();
        } else {
            EXPECT_EQ(held(roleOid), QString()) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("「%1」：このオブジェクトの名前は「%1_keep」に変更されています。").arg(role)))
                << told.toStdString();
        }
        if (other)
            other->Release();
        g->SetModified(false);
        CloseFrame(g);
    });
}

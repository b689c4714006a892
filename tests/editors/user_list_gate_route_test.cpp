// The user list's commands reach the user, role or schema of the row the user chose, by its OID,
// on the real program (管理 → ユーザー情報, the tab and the row clicked): 削除 (the Delete key,
// はい with CASCADE オプション for a schema) and the rename in place (F2, the name typed, Enter),
// while another session renames the object and makes another one of the old name (a schema with
// a table in it), its transaction committed before the key or left open across it (it commits
// once the program's statement waits for it). The catalog is the judge, by OID.
#include "editors/editor_route_fixture.h"
#include "controls/kdstsbar.h"
#include "editors/user_list.h"
#include "support/gate_race.h"

#include "core/kdcatalogfollow.h"

#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <optional>

using editorroute::Joined;

namespace {

// One kind of row: the tab, how the object is made, the other session's rename and the newcomer
// it makes under the old name. Texts hold {n}, the object's name.
struct TUserListKind {
    const char *Kind;
    int Tab;
    QString Make;
    QString Rename;
    QString Newcomer;
    QString OidOf; // the OID of the object of that name (%1), empty when none
    QString Drop;  // drops what stands under that name (%1), if anything
};

class UserListGateTest : public editorroute::EditorRouteTest
{
protected:
    void TearDown() override
    {
        for (const QString &s : Made)
            exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(s));
        for (const QString &r : Made)
            exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(r));
        EditorRouteTest::TearDown();
    }
    // One list for the whole program, so that a case may hold a reference to one of its kinds.
    static const QList<TUserListKind> &Kinds()
    {
        static const QString role = QStringLiteral("SELECT oid FROM pg_roles WHERE rolname = '%1'");
        static const QList<TUserListKind> kinds{
            {"schema", 4, QStringLiteral("CREATE SCHEMA {n}; CREATE TABLE {n}.mine (a int)"),
             QStringLiteral("ALTER SCHEMA {n} RENAME TO {n}_keep"), QStringLiteral("CREATE SCHEMA {n}; CREATE TABLE {n}.theirs (b int)"),
             QStringLiteral("SELECT oid FROM pg_namespace WHERE nspname = '%1'"), QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE")},
            {"group role", 68, QStringLiteral("CREATE ROLE {n}"), QStringLiteral("ALTER ROLE {n} RENAME TO {n}_keep"),
             QStringLiteral("CREATE ROLE {n}"), role, QStringLiteral("DROP ROLE IF EXISTS %1")},
            {"login role", 3, QStringLiteral("CREATE ROLE {n} LOGIN"), QStringLiteral("ALTER ROLE {n} RENAME TO {n}_keep"),
             QStringLiteral("CREATE ROLE {n} LOGIN"), role, QStringLiteral("DROP ROLE IF EXISTS %1")},
        };
        return kinds;
    }
    static QString Sub(QString Text, const QString &Name) { return Text.replace(QStringLiteral("{n}"), Name); }

    // ユーザー情報 of the 管理 menu, and the tab of that code clicked.
    TfrmUserList *OpenList(int Tab)
    {
        if (!Command(QStringLiteral("actAdminUser")))
            return nullptr;
        auto *w = Main->FindWindow<TfrmUserList>(TfrmUserList::CaptionFor(Conn), false);
        if (!w)
            return nullptr;
        QWidget *page = Tab == 68 ? w->tabRole : Tab == 4 ? w->tabSchema : w->tabUser;
        QTabBar *bar = w->pagUsrList->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(w->pagUsrList->indexOf(page)).center());
        Flush();
        // Read again: the objects the test just made are listed.
        w->Reload();
        Flush();
        return w->TabCode() == Tab ? w : nullptr;
    }
    // Count objects of that kind named Base and their number (two digits), made; their names,
    // and their OIDs into Oids.
    QStringList MakeMany(const TUserListKind &k, const QString &Base, int Count, QStringList &Oids)
    {
        QStringList names;
        for (int i = 1; i <= Count; ++i) {
            const QString name = QStringLiteral("%1_%2").arg(Base).arg(i, 2, 10, QLatin1Char('0'));
            names << name;
            Made << name << name + QStringLiteral("_keep");
            exec(Sub(k.Make, name));
            Oids << scalar(k.OidOf.arg(name));
        }
        return names;
    }
    // A click on the row of that caption; true when it alone is selected then.
    static bool ClickRow(TfrmUserList *w, const QString &Name)
    {
        const QList<QTreeWidgetItem *> hits = w->lstObject->findItems(Name, Qt::MatchExactly, 0);
        if (hits.size() != 1)
            return false;
        w->lstObject->scrollToItem(hits.first());
        Flush();
        QTest::mouseClick(w->lstObject->viewport(), Qt::LeftButton, {}, w->lstObject->visualItemRect(hits.first()).center());
        Flush();
        return w->lstObject->selectedItems() == hits;
    }
    // The rows of those captions chosen: the first clicked, the others clicked with Ctrl; true
    // when exactly they are selected then.
    static bool ChooseRows(TfrmUserList *w, const QStringList &Names)
    {
        for (int n = 0; n < Names.size(); ++n) {
            const QList<QTreeWidgetItem *> hits = w->lstObject->findItems(Names.at(n), Qt::MatchExactly, 0);
            if (hits.size() != 1)
                return false;
            w->lstObject->scrollToItem(hits.first());
            Flush();
            QTest::mouseClick(w->lstObject->viewport(), Qt::LeftButton, n == 0 ? Qt::KeyboardModifiers() : Qt::ControlModifier,
                              w->lstObject->visualItemRect(hits.first()).center());
            Flush();
        }
        return w->lstObject->selectedItems().size() == Names.size();
    }
    // The captions of the selected rows, in list order.
    static QStringList SelectedNames(TfrmUserList *w)
    {
        QStringList names;
        for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i)
            if (w->lstObject->topLevelItem(i)->isSelected())
                names << w->lstObject->topLevelItem(i)->text(0);
        return names;
    }
    // Delete on the list; はい to the question, with CASCADE オプション ticked where it is offered
    // and 削除時のエラーを無視する as IgnoreErrors says (left as it stands when unset).
    void DeleteKey(TfrmUserList *w, std::optional<bool> IgnoreErrors = std::nullopt)
    {
        OnBox = [IgnoreErrors](MessageBoxRequest &r) {
            if (r.text == QStringLiteral("オブジェクトを削除しますか？"))
                for (MsgCheckItem &i : r.items) {
                    if (i.Caption == QStringLiteral("CASCADE オプション"))
                        i.Checked = true;
                    if (i.Caption == QStringLiteral("削除時のエラーを無視する") && IgnoreErrors)
                        i.Checked = *IgnoreErrors;
                }
        };
        Answers = {IDYES};
        w->lstObject->setFocus();
        QTest::keyClick(w->lstObject, Qt::Key_Delete);
        Flush();
        OnBox = nullptr;
    }
    QStringList Made;
};

} // namespace

// Every tab's row, 削除 and F2: another session renames the object and makes a newcomer under
// its name, committed before the key (nothing is sent, the box says what moved) or left open
// across it (the statement waited and was refused). Both objects stand, by OID (the newcomer
// schema with its table), under the names the other session gave them; no
// "オブジェクトが削除されました。", no name typed in place. Before, 削除 dropped the newcomer (a
// schema with CASCADE, with its table) and said "オブジェクトが削除されました。", and F2 renamed
// the newcomer.
TEST_F(UserListGateTest, ADropOrRenameFromTheUserListReachesTheRowsObjectOnly)
{
    int n = 0;
    for (const TUserListKind &k : Kinds())
        for (const bool rename : {false, true})
            for (const testdb::TRaceCase &race : {testdb::kCommitted, testdb::kAtWait}) {
                const bool held = race.Moment != testdb::TRaceMoment::Committed;
                SCOPED_TRACE(testing::Message() << k.Kind << (rename ? " F2" : " 削除") << ", " << race.Name);
                const QString name = testdb::uniqueName(QStringLiteral("ul"));
                const QString typed = QStringLiteral("ul_typed_%1").arg(++n);
                Made << name << name + QStringLiteral("_keep") << typed;
                exec(Sub(k.Make, name));
                const QString oid = scalar(k.OidOf.arg(name));
                ASSERT_FALSE(oid.isEmpty());
                TfrmUserList *w = OpenList(k.Tab);
                ASSERT_NE(w, nullptr);
                ASSERT_TRUE(ClickRow(w, name));

                testdb::TGateRace other(Main, Conn->dbsMain(), race, Sub(k.Rename, name),
                                                            Sub(k.Newcomer, name));
                ClearBoxes();
                if (rename) {
                    ASSERT_TRUE(typing::RenameInPlace(w->lstObject, typed));
                } else {
                    DeleteKey(w);
                }
                const QString told = Joined(Boxes);
                if (held)
                    EXPECT_TRUE(other.CommittedMeanwhile()) << told.toStdString();
                other.Finish();
                // The chosen object stands under the other session's name, the newcomer under
                // the old one; nothing bears the typed name.
                EXPECT_EQ(scalar(k.OidOf.arg(name + QStringLiteral("_keep"))), oid) << told.toStdString();
                const QString newcomer = scalar(k.OidOf.arg(name));
                EXPECT_FALSE(newcomer.isEmpty()) << told.toStdString();
                EXPECT_NE(newcomer, oid);
                EXPECT_TRUE(scalar(k.OidOf.arg(typed)).isEmpty()) << told.toStdString();
                if (k.Tab == 4) {
                    EXPECT_EQ(scalar(QStringLiteral("SELECT to_regclass('%1.theirs') IS NOT NULL").arg(name)), QStringLiteral("t"));
                    EXPECT_EQ(scalar(QStringLiteral("SELECT to_regclass('%1_keep.mine') IS NOT NULL").arg(name)), QStringLiteral("t"));
                }
                EXPECT_FALSE(told.contains(QStringLiteral("オブジェクトが削除されました。"))) << told.toStdString();
                EXPECT_FALSE(told.isEmpty());
                // Committed before the key: the gate's finding; held: the gate's, or the server's
                // refusal of a row another transaction changed meanwhile.
                if (!held)
                    EXPECT_TRUE(told.contains(QStringLiteral("「%1」：このオブジェクトの名前は「%1_keep」に変更されています。何も実行しませんでした。")
                                                  .arg(name)))
                        << told.toStdString();
                EXPECT_FALSE(Conn->dbsMain()->inTransaction());
                for (const QString &dropped : {name, name + QStringLiteral("_keep")})
                    exec(k.Drop.arg(dropped));
            }
}

// The same rows dropped and renamed with nothing moved: the row's object goes, or bears the
// name typed, and the list says so.
TEST_F(UserListGateTest, ARowWhoseObjectStandsIsDroppedOrRenamed)
{
    for (const TUserListKind &k : Kinds()) {
        SCOPED_TRACE(k.Kind);
        const QString name = testdb::uniqueName(QStringLiteral("ul"));
        const QString typed = name + QStringLiteral("_to");
        Made << name << typed;
        exec(Sub(k.Make, name));
        const QString oid = scalar(k.OidOf.arg(name));
        TfrmUserList *w = OpenList(k.Tab);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(ClickRow(w, name));
        ClearBoxes();
        ASSERT_TRUE(typing::RenameInPlace(w->lstObject, typed));
        EXPECT_TRUE(Boxes.isEmpty()) << Joined(Boxes).toStdString();
        EXPECT_EQ(scalar(k.OidOf.arg(typed)), oid);
        ASSERT_TRUE(ClickRow(w, typed));
        DeleteKey(w);
        EXPECT_EQ(Boxes.value(Boxes.size() - 1), QStringLiteral("オブジェクトが削除されました。")) << Joined(Boxes).toStdString();
        EXPECT_TRUE(scalar(QStringLiteral("SELECT count(*) FROM (%1) x").arg(k.OidOf.arg(typed))) == QStringLiteral("0"));
    }
}

// Twenty rows of a tab chosen and dropped: the command checks them all with one statement before
// their DROPs and one after, in one transaction; nothing else is sent. Before, each row ran in a
// transaction of its own with a check before and after its DROP (forty checks).
TEST_F(UserListGateTest, ManyRowsAreCheckedOnceBeforeAndOnceAfterTheirDrops)
{
    for (const TUserListKind &k : Kinds()) {
        SCOPED_TRACE(k.Kind);
        QStringList oids;
        const QStringList names = MakeMany(k, testdb::uniqueName(QStringLiteral("ub")), 20, oids);
        TfrmUserList *w = OpenList(k.Tab);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(ChooseRows(w, names));
        QStringList sent;
        bool counting = false;
        Conn->dbsMain()->setStatementObserver([&](const QString &sql) {
            if (counting && !Conn->InCatalogNotice())
                sent << sql;
        });
        ClearBoxes();
        OnBox = [&](MessageBoxRequest &r) {
            if (r.text == QStringLiteral("オブジェクトを削除しますか？")) {
                for (MsgCheckItem &i : r.items)
                    if (i.Caption == QStringLiteral("CASCADE オプション"))
                        i.Checked = true;
                counting = true;
            }
        };
        Answers = {IDYES};
        w->lstObject->setFocus();
        QTest::keyClick(w->lstObject, Qt::Key_Delete);
        counting = false;
        Conn->dbsMain()->setStatementObserver({});
        Flush();
        OnBox = nullptr;
        EXPECT_EQ(Boxes.value(Boxes.size() - 1), QStringLiteral("オブジェクトが削除されました。")) << Joined(Boxes).toStdString();
        for (const QString &name : names)
            EXPECT_TRUE(scalar(k.OidOf.arg(name)).isEmpty()) << name.toStdString();
        int checks = 0, drops = 0;
        QStringList other;
        for (const QString &sql : sent) {
            if (IsFollowedCheckSQL(sql))
                ++checks;
            else if (sql.startsWith(QStringLiteral("DROP ")))
                ++drops;
            else
                other << sql;
        }
        EXPECT_EQ(checks, 2) << sent.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(drops, 20);
        // After the drop the list is read again (the tree of the connection window too): what
        // the command itself sent is the checks and the drops.
        for (const QString &sql : other)
            EXPECT_FALSE(sql.contains(QStringLiteral("DROP"))) << sql.toStdString();
        EXPECT_TRUE(SelectedNames(w).isEmpty());
        EXPECT_FALSE(Conn->dbsMain()->inTransaction());
    }
}

// Six rows chosen and dropped with errors passed over, while another session renames the third
// one's object and makes a newcomer under its name (a schema with a table in it), committed before
// the key or held open across it. The five others go (by OID); the third's object stands under the
// other session's name and the newcomer under the old one; that row alone stays listed and
// selected, and the end message says why. Before, the newcomer was dropped (a schema with CASCADE,
// with its table) and the chosen object stood, with "オブジェクトが削除されました。".
TEST_F(UserListGateTest, ARowRenamedMeanwhileAmongManyIsKeptAndTheOthersGo)
{
    for (const TUserListKind &k : Kinds())
        for (const testdb::TRaceCase &race : {testdb::kCommitted, testdb::kAtWait}) {
            const bool held = race.Moment != testdb::TRaceMoment::Committed;
            SCOPED_TRACE(testing::Message() << k.Kind << ", " << race.Name);
            QStringList oids;
            const QStringList names = MakeMany(k, testdb::uniqueName(QStringLiteral("um")), 6, oids);
            const QString moved = names.at(2);
            TfrmUserList *w = OpenList(k.Tab);
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(ChooseRows(w, names));

            testdb::TGateRace other(Main, Conn->dbsMain(), race, Sub(k.Rename, moved),
                                                        Sub(k.Newcomer, moved));
            ClearBoxes();
            DeleteKey(w, true);
            const QString told = Joined(Boxes);
            if (held)
                EXPECT_TRUE(other.CommittedMeanwhile()) << told.toStdString();
            other.Finish();
            for (int i = 0; i < names.size(); ++i)
                if (i != 2)
                    EXPECT_TRUE(scalar(QStringLiteral("SELECT count(*) FROM (%1) x").arg(k.OidOf.arg(names.at(i)))) == QStringLiteral("0"))
                        << names.at(i).toStdString();
            EXPECT_EQ(scalar(k.OidOf.arg(moved + QStringLiteral("_keep"))), oids.at(2)) << told.toStdString();
            const QString newcomer = scalar(k.OidOf.arg(moved));
            EXPECT_FALSE(newcomer.isEmpty()) << told.toStdString();
            EXPECT_NE(newcomer, oids.at(2));
            if (k.Tab == 4) {
                EXPECT_EQ(scalar(QStringLiteral("SELECT to_regclass('%1.theirs') IS NOT NULL").arg(moved)), QStringLiteral("t"));
                EXPECT_EQ(scalar(QStringLiteral("SELECT to_regclass('%1_keep.mine') IS NOT NULL").arg(moved)), QStringLiteral("t"));
            }
            EXPECT_EQ(SelectedNames(w), QStringList{moved}) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("5 個のオブジェクトを削除しました。"))) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("削除されずに残ったオブジェクト: 1 個"))) << told.toStdString();
            // Committed before the key: the gate's finding. Held: the server refused the drop of
            // a row the other transaction changed, and the pass after it found the rename.
            EXPECT_TRUE(told.contains(QStringLiteral("「%1」：このオブジェクトの名前は「%1_keep」に変更されています。何も実行しませんでした。"
                                                     "一覧を最新の情報に更新して下さい。")
                                          .arg(moved)))
                << told.toStdString();
            EXPECT_FALSE(Conn->dbsMain()->inTransaction());
            for (const QString &dropped : {moved, moved + QStringLiteral("_keep")})
                exec(k.Drop.arg(dropped));
        }
}

// The status bar counts the list in front: the user list's rows while it is in front (its
// selection as it changes, and what a drop of many left), the connection window's again once
// that window is in front. Before, the user list left the connection window's count standing
// over its own list, which after a drop of all its chosen rows still gave the count from before.
TEST_F(UserListGateTest, TheStatusBarCountsTheListInFront)
{
    const TUserListKind &k = Kinds().at(1);
    QStringList oids;
    const QStringList names = MakeMany(k, testdb::uniqueName(QStringLiteral("uc")), 12, oids);
    // The connection window lists the tables of the login schema: more rows than the user list
    // holds after the drop, so that the two counts differ. The role list holds the cluster's
    // roles, however many other runs left there, so the tables outnumber every role there is.
    const int tables = scalar(QStringLiteral("SELECT count(*) FROM pg_roles")).toInt() + 17;
    exec(QStringLiteral("DO $$BEGIN FOR i IN 0..%1 LOOP EXECUTE format('CREATE TABLE st%s (a int)', i); END LOOP; END$$")
             .arg(tables - 1));
    ShowFreshList();
    ASSERT_TRUE(ClickTreeNode(45));
    ASSERT_TRUE(WaitFor([&] { return Listed(QStringLiteral("st%1").arg(tables - 1)); }, 20000));
    TfrmUserList *w = OpenList(k.Tab);
    ASSERT_NE(w, nullptr);
    const auto status = [&] { return Main->stsMain->Panel(2)->text(); };
    const auto counted = [](int Count, int Selected) {
        return Selected == 0 ? QStringLiteral("%1個のオブジェクトがあります。").arg(Count)
                             : QStringLiteral("%1個中 %2個のオブジェクトを選択中。").arg(Count).arg(Selected);
    };
    const int rows = w->lstObject->topLevelItemCount();
    EXPECT_EQ(status(), counted(rows, 0));
    ASSERT_TRUE(ChooseRows(w, names));
    EXPECT_EQ(status(), counted(rows, int(names.size())));
    ClearBoxes();
    DeleteKey(w);
    EXPECT_EQ(Boxes.value(Boxes.size() - 1), QStringLiteral("オブジェクトが削除されました。")) << Joined(Boxes).toStdString();
    const int left = w->lstObject->topLevelItemCount();
    EXPECT_EQ(left, rows - int(names.size()));
    ASSERT_NE(left, Conn->ObjectCount());
    EXPECT_EQ(status(), counted(left, int(w->lstObject->selectedItems().size())));
    ShowThroughTaskBar(Conn);
    EXPECT_EQ(status(), counted(Conn->ObjectCount(), Conn->SelectedObjectCount()));
}

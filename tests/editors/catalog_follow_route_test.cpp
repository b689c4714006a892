// Editors that follow the catalog, on the real program: a table editor holding a typed comment
// keeps its window and its text whatever happens to its table elsewhere (a drop from the
// object list, a rename in the list, a DROP in the SQL window, a rolled-back drop), names its
// table's new name after a rename, and re-reads its tree by its table's identity. One catalog
// notice per change reaches every window of the connection with one statement for all of
// them, and never while a statement of the connection runs.
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kddialogsupport.h"
#include "editors/editor_route_fixture.h"
#include "editors/table_editor.h"
#include "sqltools/fsql.h"
#include "support/typing.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

QString GoneMark()
{
    return QStringLiteral("（オブジェクトは存在しません）");
}

class CatalogFollowRouteTest : public editorroute::EditorRouteTest
{
protected:
    void BeforeLogon() override
    {
        for (const char *t : {"ta", "tb", "tc", "other1", "sa", "sb", "w1", "q1", "q2", "q3", "q4"})
            exec(QStringLiteral("CREATE TABLE %1.%2 (id int PRIMARY KEY, a int)").arg(schema(), QLatin1String(t)));
        exec(QStringLiteral("CREATE INDEX ix_of_sa ON %1.sa (a)").arg(schema()));
        exec(QStringLiteral("CREATE INDEX ix_of_sb ON %1.sb (a)").arg(schema()));
    }
    // The table's editor opened from the list, a comment typed into it and not compiled.
    TfrmTable *OpenWithTypedComment(const QString &Table, const QString &Comment)
    {
        auto *w = OpenListed<TfrmTable>(45, Table);
        if (!w)
            return nullptr;
        TypeInto(w->txtComment, Comment);
        return w;
    }
    // The list's 削除 on one table, both boxes answered (はい, OK).
    void DropFromList(const QString &Table)
    {
        QApplication::setActiveWindow(Main);
        ShowThroughTaskBar(Conn);
        ASSERT_TRUE(ClickTreeNode(45));
        ASSERT_TRUE(ClickListRow(Table)) << Table.toStdString();
        Answers = {IDYES, IDOK};
        Conn->Action(QStringLiteral("actDelete"))->trigger();
        Flush();
    }
    // F2 on the list's row, the new name typed into the list's own editor, Enter.
    void RenameInList(const QString &From, const QString &To)
    {
        QApplication::setActiveWindow(Main);
        ShowThroughTaskBar(Conn);
        ASSERT_TRUE(ClickTreeNode(45));
        ASSERT_TRUE(ClickListRow(From));
        ASSERT_TRUE(typing::RenameInPlace(Conn->lstObject, To));
        Flush();
    }
    // The SQL window (Ctrl+S), opened once.
    TfrmSQL *SQLWindow()
    {
        if (!FSql) {
            QApplication::setActiveWindow(Main);
            FSql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
        }
        return FSql;
    }
    // Text typed into the SQL window and run with F9 (the key is sent, nothing else runs
    // before the run has ended).
    void RunTyped(const QString &Text)
    {
        TfrmSQL *sql = SQLWindow();
        ASSERT_NE(sql, nullptr);
        ShowThroughTaskBar(sql);
        sql->txtSQL->setText(Text);
        sql->txtSQL->setFocus();
        QTest::keyClick(sql->txtSQL, Qt::Key_F9);
    }
    // The notice after `Before` notices has been delivered.
    bool NoticeAfter(quint64 Before)
    {
        return WaitFor([&] { return Conn->CatalogNotices() > Before && !Conn->InCatalogNotice(); }, 15000);
    }
    QStringList ListedTables()
    {
        QStringList names;
        TObjectListModel *m = Conn->lstObject->Model();
        for (int r = 0; r < m->rowCount(); ++r)
            names << m->Row(r).Caption;
        return names;
    }
    // The names under one node of the table editor's tree ("INDEX", "CONSTRAINT", "TRIGGER").
    static QStringList TreeNames(TfrmTable *W, const QString &Node)
    {
        QStringList names;
        for (int i = 0; i < W->lstConst->topLevelItemCount(); ++i) {
            QTreeWidgetItem *group = W->lstConst->topLevelItem(i);
            if (group->text(0) == Node)
                for (int c = 0; c < group->childCount(); ++c)
                    names << group->child(c)->text(0);
        }
        return names;
    }
    QString TableComment(const QString &Table)
    {
        return scalar(QStringLiteral("SELECT obj_description(c.oid, 'pg_class') FROM pg_class c JOIN pg_namespace n "
                                     "ON n.oid = c.relnamespace WHERE n.nspname = '%1' AND c.relname = '%2'")
                          .arg(schema(), Table));
    }
    QPointer<TfrmSQL> FSql;
};

} // namespace

// A table editor holding a typed comment, and its table dropped from the list, renamed in the
// list (then another table dropped), or dropped in the SQL window (then another change): the
// window and the comment stay. Dropped, the window says its table no longer exists and 作成
// creates the table anew with the comment; renamed, it names the new name and 作成 comments the
// renamed table. Before, each of them closed the window and threw the comment away.
TEST_F(CatalogFollowRouteTest, ATypedCommentOutlivesItsTablesDropOrRename)
{
    struct Case {
        const char *what;
        QString table;
        std::function<void()> act;
        QString nameAfter;
        bool gone;
    };
    const QString s = schema();
    const QList<Case> cases = {
        {"dropped from the list", "ta", [&] { DropFromList("ta"); }, "ta", true},
        {"renamed in the list, then another table dropped",
         "tb",
         [&] {
             RenameInList("tb", "tb_renamed");
             DropFromList("other1");
         },
         "tb_renamed", false},
        {"dropped in the SQL window, then another change",
         "tc",
         [&] {
             RunTyped(QStringLiteral("DROP TABLE %1.tc").arg(s));
             Flush();
             RunTyped(QStringLiteral("CREATE TABLE %1.made_after (a int)").arg(s));
         },
         "tc", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString typed = QStringLiteral("typed note of ") + c.table;
        QPointer<TfrmTable> w = OpenWithTypedComment(c.table, typed);
        ASSERT_FALSE(w.isNull());
        ASSERT_TRUE(w->Modified());
        const QString caption = w->windowTitle();
        ClearBoxes();
        const quint64 before = Conn->CatalogNotices();
        c.act();
        ASSERT_TRUE(NoticeAfter(before));
        ASSERT_TRUE(WaitFor([&] { return w.isNull() || (w->ObjectGone() == c.gone && w->NameText() == c.nameAfter); },
                            10000));
        ASSERT_FALSE(w.isNull()) << "the window closed with the typed comment";
        EXPECT_EQ(w->txtComment->text(), typed);
        EXPECT_TRUE(w->Modified());
        EXPECT_TRUE(w->windowTitle().contains(s + QLatin1Char('.') + c.nameAfter)) << w->windowTitle().toStdString();
        EXPECT_EQ(w->windowTitle().contains(GoneMark()), c.gone) << w->windowTitle().toStdString();
        EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("lblGone"))->isVisible(), c.gone);
        EXPECT_EQ(w->actDelete->isEnabled(), !c.gone);
        if (c.table == "ta") {
            // The drop's question named the window that holds the comment.
            ASSERT_FALSE(Boxes.isEmpty());
            EXPECT_TRUE(Boxes.first().startsWith(QStringLiteral("オブジェクトを削除しますか？")));
            EXPECT_TRUE(Boxes.first().contains(QStringLiteral("保存されていない変更があります")));
            EXPECT_TRUE(Boxes.first().contains(caption)) << Boxes.first().toStdString();
        }
        if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); c.gone && !dir.isEmpty() && QDir().mkpath(dir))
        {
            ShowThroughTaskBar(w);
            Flush();
            EXPECT_TRUE(Main->grab().save(dir + QStringLiteral("/editor_object_gone_%1.png").arg(c.table)));
        }
        if (c.gone && c.table == "tc") {
            // What the window holds can be saved to a file, the typed comment included.
            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("kept.sql"));
            const TSaveFileHook previous =
                SetSaveFileHook([&](const TSaveFileRequest &) -> std::optional<QString> { return file; });
            ASSERT_TRUE(w->actSave->isEnabled());
            w->actSave->trigger();
            Flush();
            SetSaveFileHook(previous);
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            EXPECT_TRUE(text.contains(QStringLiteral("CREATE TABLE"))) << text.toStdString();
            EXPECT_TRUE(text.contains(typed)) << text.toStdString();
        }
        // 作成: the table (anew, when it was dropped) carries the typed comment.
        const QString previewed = CompileWithPreview(w);
        EXPECT_EQ(previewed.contains(QStringLiteral("CREATE TABLE")), c.gone) << previewed.toStdString();
        EXPECT_FALSE(previewed.contains(QStringLiteral("DROP TABLE"))) << previewed.toStdString();
        ASSERT_FALSE(w.isNull());
        EXPECT_EQ(TableComment(c.nameAfter), typed) << Boxes.join(u'|').toStdString();
        EXPECT_FALSE(w->ObjectGone());
        EXPECT_FALSE(w->Modified());
        EXPECT_FALSE(w->windowTitle().contains(GoneMark()));
        Close(w);
    }
    EXPECT_TRUE(Boxes.filter(QStringLiteral("does not exist")).isEmpty()) << Boxes.join(u'|').toStdString();
}

// Another session swaps two tables' names (sa becomes sx, sb becomes sa), and the user's
// reload tells the program: the editor of sa holding a typed comment follows its table by its
// identity to sx, its tree keeps sx's own index (never the index of the table now called sa),
// and 作成 comments sx.
TEST_F(CatalogFollowRouteTest, AnEditorFollowsItsTableByIdentityNotByItsOldName)
{
    QPointer<TfrmTable> w = OpenWithTypedComment("sa", "typed note of sa");
    ASSERT_FALSE(w.isNull());
    ASSERT_EQ(TreeNames(w, "INDEX"), QStringList{"ix_of_sa"});
    exec(QStringLiteral("ALTER TABLE %1.sa RENAME TO sx; ALTER TABLE %1.sb RENAME TO sa").arg(schema()));
    const quint64 before = Conn->CatalogNotices();
    ShowThroughTaskBar(w);
    // F5 on the editor: "全ての変更を取り消しますか？" answered いいえ, the comment stays.
    Answers = {IDNO};
    Main->mnuReload->trigger();
    Flush();
    EXPECT_TRUE(Boxes.contains(QStringLiteral("全ての変更を取り消しますか？"))) << Boxes.join(u'|').toStdString();
    ASSERT_TRUE(NoticeAfter(before));
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(WaitFor([&] { return w->NameText() == "sx"; }, 10000)) << w->NameText().toStdString();
    EXPECT_TRUE(w->windowTitle().contains(schema() + ".sx")) << w->windowTitle().toStdString();
    EXPECT_EQ(w->txtComment->text(), "typed note of sa");
    EXPECT_FALSE(w->ObjectGone());
    EXPECT_EQ(TreeNames(w, "INDEX"), QStringList{"ix_of_sa"}) << "the tree of the table now named sa";
    CompileWithPreview(w);
    EXPECT_EQ(TableComment("sx"), "typed note of sa");
    EXPECT_EQ(TableComment("sa"), "") << "the table that took the old name";
    Close(w);
}

// A rename in the SQL window followed by a statement that runs a while: the notice waits until
// the run has ended (none is delivered while the connection's statement runs or between the
// run's statements), then the editor names the new name.
TEST_F(CatalogFollowRouteTest, TheNoticeWaitsUntilTheRunHasEnded)
{
    QPointer<TfrmTable> w = OpenWithTypedComment("w1", "typed note of w1");
    ASSERT_FALSE(w.isNull());
    const quint64 before = Conn->CatalogNotices();
    RunTyped(QStringLiteral("ALTER TABLE %1.w1 RENAME TO w2\n;\nSELECT pg_sleep(0.5)").arg(schema()));
    EXPECT_EQ(Conn->CatalogNotices(), before) << "a notice was delivered while the run went on";
    EXPECT_EQ(w->NameText(), "w1");
    ASSERT_TRUE(NoticeAfter(before));
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(w->NameText(), "w2");
    EXPECT_EQ(w->txtComment->text(), "typed note of w1");
    Close(w);
}

// One notice reads what every open window follows in one statement: with four editors open it
// sends exactly as many statements as with one, and one more than with none (the object
// list's own fill being the rest). The list shows the new table at once and keeps the row the
// user had selected.
TEST_F(CatalogFollowRouteTest, ANoticeReadsAllOpenEditorsInOneStatement)
{
    db::Connection *c = Conn->dbsMain();
    int inNotice = 0;
    c->setStatementObserver([&](const QString &) {
        if (Conn->InCatalogNotice())
            ++inNotice;
    });
    struct Restore {
        db::Connection *c;
        ~Restore() { c->setStatementObserver({}); }
    } restore{c};
    QList<QPointer<TfrmTable>> editors;
    QMap<int, int> perNotice; // open editors → statements of the notice
    int made = 0;
    for (int open : {0, 1, 4}) {
        while (editors.size() < open) {
            editors << OpenListed<TfrmTable>(45, QStringLiteral("q%1").arg(editors.size() + 1));
            ASSERT_FALSE(editors.last().isNull());
        }
        // The list shows the tables while the change is made, as it does in each round.
        QApplication::setActiveWindow(Main);
        ShowThroughTaskBar(Conn);
        ASSERT_TRUE(ClickTreeNode(45));
        ASSERT_TRUE(ClickListRow("q3"));
        const quint64 before = Conn->CatalogNotices();
        inNotice = 0;
        const QString table = QStringLiteral("made%1").arg(++made);
        RunTyped(QStringLiteral("CREATE TABLE %1.%2 (a int)").arg(schema(), table));
        ASSERT_TRUE(NoticeAfter(before));
        EXPECT_EQ(Conn->CatalogNotices(), before + 1) << "one notice for one change";
        perNotice[open] = inNotice;
        EXPECT_TRUE(ListedTables().contains(table)) << ListedTables().join(u',').toStdString();
        const QList<int> selected = Conn->lstObject->SelectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(Conn->lstObject->Model()->Row(selected.first()).Caption, "q3");
        for (const QPointer<TfrmTable> &e : std::as_const(editors))
            EXPECT_FALSE(e.isNull());
    }
    EXPECT_GT(perNotice[0], 0) << "the list is filled again";
    EXPECT_EQ(perNotice[1], perNotice[0] + 1);
    EXPECT_EQ(perNotice[4], perNotice[1]);
    for (const QPointer<TfrmTable> &e : std::as_const(editors))
        if (e)
            Close(e);
}

namespace {

// The same program with the connection in its own open block (manual commit).
class CatalogFollowManualCommitTest : public CatalogFollowRouteTest
{
protected:
    void SetOptions(TkdOption &option) override
    {
        CatalogFollowRouteTest::SetOptions(option);
        option.UpdateToCommit = false;
    }
};

} // namespace

// In manual-commit mode: an index made in the SQL window shows in the table editor's tree; the
// table dropped from the list leaves the editor with its typed comment, saying the table is
// gone; ロールバック brings the table back into the list (without 最新), the editor shows it as
// before with the comment, and the rolled-back index has left its tree. The status bar keeps
// saying what ロールバック did.
TEST_F(CatalogFollowManualCommitTest, ARolledBackDropAndIndexShowWhatTheServerHolds)
{
    QPointer<TfrmTable> w = OpenWithTypedComment("ta", "typed note of ta");
    ASSERT_FALSE(w.isNull());
    quint64 before = Conn->CatalogNotices();
    RunTyped(QStringLiteral("CREATE INDEX ix_rolled_back ON %1.ta (a)").arg(schema()));
    ASSERT_TRUE(NoticeAfter(before));
    EXPECT_TRUE(TreeNames(w, "INDEX").contains("ix_rolled_back")) << TreeNames(w, "INDEX").join(u',').toStdString();

    before = Conn->CatalogNotices();
    DropFromList("ta");
    ASSERT_TRUE(NoticeAfter(before));
    ASSERT_FALSE(w.isNull()) << "the window closed with the typed comment";
    EXPECT_TRUE(w->ObjectGone());
    EXPECT_FALSE(ListedTables().contains("ta"));

    before = Conn->CatalogNotices();
    ASSERT_TRUE(Command(QStringLiteral("actDBRollback")));
    ASSERT_TRUE(NoticeAfter(before));
    ASSERT_FALSE(w.isNull());
    EXPECT_FALSE(w->ObjectGone());
    EXPECT_FALSE(w->windowTitle().contains(GoneMark())) << w->windowTitle().toStdString();
    EXPECT_EQ(w->txtComment->text(), "typed note of ta");
    EXPECT_TRUE(w->Modified());
    EXPECT_FALSE(TreeNames(w, "INDEX").contains("ix_rolled_back")) << TreeNames(w, "INDEX").join(u',').toStdString();
    EXPECT_TRUE(ListedTables().contains("ta")) << ListedTables().join(u',').toStdString();
    // The list filled again behind the user's back leaves the command's own word in the status bar.
    EXPECT_TRUE(Main->StatusText(2).endsWith(QStringLiteral("のトランザクションを ROLLBACK しました。")))
        << Main->StatusText(2).toStdString();
    Close(w);
}

// The drop's question names the windows of what goes by identity. Another session renamed q1
// to q1_old and made a new q1, and renamed q2 to q2_new, unseen by the windows (no statement of
// the program changed the catalog since; the list is read afresh): a drop of q1 takes the new
// table, so the window of the old one is not named; a drop of q2_new takes the window's table,
// so that window is named though it still shows the name q2. Before, windows were matched by
// the names they had read.
TEST_F(CatalogFollowRouteTest, TheDropQuestionNamesTheWindowsOfWhatGoesByIdentity)
{
    const QString s = schema();
    QPointer<TfrmTable> first = OpenWithTypedComment(QStringLiteral("q1"), QStringLiteral("typed q1"));
    QPointer<TfrmTable> second = OpenWithTypedComment(QStringLiteral("q2"), QStringLiteral("typed q2"));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    const QString firstCaption = first->windowTitle(), secondCaption = second->windowTitle();
    exec(QStringLiteral("ALTER TABLE %1.q1 RENAME TO q1_old").arg(s));
    exec(QStringLiteral("CREATE TABLE %1.q1 (id int)").arg(s));
    exec(QStringLiteral("ALTER TABLE %1.q2 RENAME TO q2_new").arg(s));
    auto question = [&](const QString &Table) {
        QApplication::setActiveWindow(Main);
        ShowThroughTaskBar(Conn);
        // The list read afresh (another kind's node, then the tables'): a reading changes
        // nothing the windows follow.
        EXPECT_TRUE(ClickTreeNode(46));
        EXPECT_TRUE(ClickTreeNode(45));
        EXPECT_TRUE(ClickListRow(Table)) << Table.toStdString();
        ClearBoxes();
        Answers = {IDNO};
        Conn->Action(QStringLiteral("actDelete"))->trigger();
        Flush();
        return Boxes.value(0);
    };
    const QString dropNew = question(QStringLiteral("q1"));
    EXPECT_TRUE(dropNew.startsWith(QStringLiteral("オブジェクトを削除しますか？"))) << dropNew.toStdString();
    EXPECT_FALSE(dropNew.contains(QStringLiteral("保存されていない変更があります"))) << dropNew.toStdString();
    EXPECT_FALSE(dropNew.contains(firstCaption));
    const QString dropRenamed = question(QStringLiteral("q2_new"));
    EXPECT_TRUE(dropRenamed.contains(QStringLiteral("保存されていない変更があります"))) << dropRenamed.toStdString();
    EXPECT_TRUE(dropRenamed.contains(secondCaption)) << dropRenamed.toStdString();
    EXPECT_FALSE(dropRenamed.contains(firstCaption));
    // いいえ: nothing went.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = '%1' AND tablename IN "
                                    "('q1', 'q1_old', 'q2_new')").arg(s)),
              QStringLiteral("3"));
    Close(first);
    Close(second);
}

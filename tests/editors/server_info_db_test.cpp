// The server information window on the sandbox server, opened as the user opens it: the
// databases and the chosen one's properties (the last system OID empty on this server), the
// settings with search, category, a session-level change (values reach the server unchanged,
// a refused value leaves the user's open block usable, Cancel sends nothing) and Ctrl+C,
// the version page, and what a logon without superuser sees.
#include "app/fmain.h"
#include "controls/kdcomctrls.h"
#include "controls/kdstdctl.h"
#include "editors/server_info.h"
#include "editors/tool_window_fixture.h"
#include "platform/db/dbconnection.h"
#include "support/testdb.h"

#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QRegularExpression>
#include <QMdiSubWindow>
#include <QShortcut>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

class ServerInfoTest : public TToolWindowTest<EditorDbTest>
{
protected:
    TfrmDB *OpenWindow() { return OpenFromMenu<TfrmDB>("actAdminDatabase"); }
    void ShowSettings(TfrmDB *w)
    {
        w->pagDB->setCurrentWidget(w->tabParam);
        FlushEvents();
    }
    QTreeWidgetItem *Setting(TfrmDB *w, const QString &name)
    {
        for (int i = 0; i < w->lstParameter->topLevelItemCount(); ++i)
            if (w->lstParameter->topLevelItem(i)->text(1) == name)
                return w->lstParameter->topLevelItem(i);
        return nullptr;
    }
    // Finds the setting on the settings page, selects it and answers the input with `value`
    // through the change command; the texts of the boxes shown.
    QStringList ChangeSetting(TfrmDB *w, const QString &name, const QString &value, QList<int> *flags = nullptr)
    {
        ShowSettings(w);
        w->txtFind->setText(name);
        w->Reload();
        QTreeWidgetItem *row = Setting(w, name);
        if (!row)
            return {QStringLiteral("<no row>")};
        Select(w->lstParameter, row);
        TBoxes boxes;
        boxes.OnBox = [value](MessageBoxRequest &r) {
            if (r.kind == MessageBoxRequest::Kind::Input)
                r.value = value;
        };
        boxes.Answers = {IDOK};
        w->actChangeParam->trigger();
        FlushEvents();
        if (flags)
            *flags = boxes.Flags;
        return boxes.Texts;
    }
    static QString ShowOn(TfrmObject *c, const QString &setting)
    {
        db::Query *q = c->OpenSQL(QStringLiteral("SELECT current_setting(:n)"), {setting});
        const QString v = q->field(0).asString();
        q->close();
        return v;
    }
};

TEST_F(ServerInfoTest, DatabasesAndPropertiesFromBothCommands)
{
    TfrmDB *w = OpenWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "サーバ情報 - " + Conn->Identity());
    EXPECT_EQ(OpenFromTree<TfrmDB>("actDatabase"), w);
    EXPECT_EQ(WindowsOf(TfrmDB::staticMetaObject).size(), 1);
    EXPECT_EQ(w->pagDB->currentWidget(), w->tabDbInfo);

    QTreeWidgetItem *root = w->lstDbList->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), "サーバ(" + testdb::params().host + ")");
    QStringList names;
    for (int i = 0; i < root->childCount(); ++i)
        names << root->child(i)->text(0);
    EXPECT_TRUE(names.contains(testdb::params().database));
    EXPECT_TRUE(names.contains(testdb::params().sampleDatabase));
    EXPECT_FALSE(names.contains("template1")) << "templates are left out";
    ASSERT_NE(w->lstDbList->currentItem(), nullptr);
    EXPECT_EQ(w->lstDbList->currentItem()->text(0), testdb::params().database);

    // Nine properties; on this server the last system OID is gone and reads empty.
    ASSERT_EQ(w->lstDbInfo->topLevelItemCount(), 9);
    EXPECT_EQ(w->lstDbInfo->topLevelItem(0)->text(2), testdb::params().database);
    EXPECT_EQ(w->lstDbInfo->topLevelItem(1)->text(2),
              scalar("SELECT oid FROM pg_database WHERE datname = current_database()"));
    EXPECT_EQ(w->lstDbInfo->topLevelItem(2)->text(2),
              scalar("SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = current_database()"));
    EXPECT_EQ(w->lstDbInfo->topLevelItem(4)->text(2), "UTF8");
    EXPECT_EQ(w->lstDbInfo->topLevelItem(8)->text(0), "9");
    EXPECT_EQ(w->lstDbInfo->topLevelItem(8)->text(1), "データベース最終のシステムOID");
    EXPECT_EQ(w->lstDbInfo->topLevelItem(8)->text(2), "");

    // Choosing another database shows its properties after the short delay; the server node
    // (the root) empties the list.
    QTreeWidgetItem *sample = nullptr;
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == testdb::params().sampleDatabase)
            sample = root->child(i);
    ASSERT_NE(sample, nullptr);
    w->lstDbList->setCurrentItem(sample);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return w->lstDbInfo->topLevelItemCount() > 0 && w->lstDbInfo->topLevelItem(0)->text(2) == testdb::params().sampleDatabase;
    }, 30000));
    w->lstDbList->setCurrentItem(root);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->lstDbInfo->topLevelItemCount() == 0; }, 30000));

    // Double click and Enter in the property list do nothing.
    TBoxes boxes;
    w->Reload();
    ASSERT_GT(w->lstDbInfo->topLevelItemCount(), 0);
    emit w->lstDbInfo->itemDoubleClicked(w->lstDbInfo->topLevelItem(0), 0);
    QTest::keyClick(w->lstDbInfo, Qt::Key_Return);
    EXPECT_TRUE(boxes.Texts.isEmpty());
    Shot(w, "server-databases");
}

// Logged on to a template database of the test's own: a session on template1 would make
// every CREATE DATABASE of the tests beside it that copies template1 fail meanwhile.
TEST_F(ServerInfoTest, ADatabaseThatIsATemplateSelectsNothing)
{
    const QString name = testdb::uniqueName(QStringLiteral("tpl"));
    exec("CREATE DATABASE " + name + " TEMPLATE template0 IS_TEMPLATE true");
    struct TDrop {
        QString Name;
        ~TDrop()
        {
            testdb::ConnPtr admin = testdb::connect();
            testdb::exec(admin.get(), "ALTER DATABASE " + Name + " IS_TEMPLATE false");
            testdb::dropDatabase(Name);
        }
    } drop{name};
    TfrmObject *t = Logon(testdb::params().user, testdb::params().password, name);
    ASSERT_NE(t, nullptr);
    TfrmDB *w = OpenFromTree<TfrmDB>("actDatabase", t);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->lstDbInfo->topLevelItemCount(), 0);
    QTreeWidgetItem *current = w->lstDbList->currentItem();
    EXPECT_TRUE(!current || !current->isSelected());
    // The session ends before its database is dropped.
    t->close();
    FlushEvents();
}

TEST_F(ServerInfoTest, SettingsSearchCategoryAndCopy)
{
    TfrmDB *w = OpenWindow();
    ASSERT_NE(w, nullptr);
    // The category box: "(全て)" first, then each text before "/" once.
    ASSERT_GT(w->cmbCategory->count(), 5);
    EXPECT_EQ(w->cmbCategory->itemText(0), "(全て)");
    EXPECT_NE(w->cmbCategory->findText("Resource Usage"), -1);
    EXPECT_EQ(w->cmbCategory->findText("Resource Usage / Memory"), -1);

    ShowSettings(w);
    const int all = scalar("SELECT count(*) FROM pg_settings").toInt();
    EXPECT_EQ(w->lstParameter->topLevelItemCount(), all);
    EXPECT_EQ(w->lstParameter->topLevelItem(0)->text(0), "  1");
    EXPECT_EQ(w->lstParameter->topLevelItem(9)->text(0), " 10");

    // The search ignores case; "_" stays a wildcard; a trailing backslash is no error.
    TBoxes boxes;
    w->txtFind->setText("WORK_MEM");
    QTest::keyClick(w->txtFind, Qt::Key_Return);
    FlushEvents();
    EXPECT_NE(Setting(w, "work_mem"), nullptr);
    EXPECT_NE(Setting(w, "maintenance_work_mem"), nullptr);
    EXPECT_LT(w->lstParameter->topLevelItemCount(), 10);
    w->txtFind->setText("work\\");
    w->actFind->trigger();
    FlushEvents();
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(" | ").toStdString();
    EXPECT_EQ(w->lstParameter->topLevelItemCount(), 0);

    // The category narrows the list.
    w->txtFind->clear();
    w->cmbCategory->setCurrentIndex(w->cmbCategory->findText("Autovacuum"));
    emit w->cmbCategory->activated(w->cmbCategory->currentIndex());
    FlushEvents();
    ASSERT_GT(w->lstParameter->topLevelItemCount(), 0);
    for (int i = 0; i < w->lstParameter->topLevelItemCount(); ++i)
        EXPECT_TRUE(w->lstParameter->topLevelItem(i)->text(6).startsWith("Autovacuum"));
    EXPECT_EQ(w->lstParameter->topLevelItemCount(), scalar("SELECT count(*) FROM pg_settings WHERE category LIKE 'Autovacuum%'").toInt());

    // Ctrl+C with a selected setting copies number, name, type and value; without one, or on
    // another page, nothing.
    w->cmbCategory->setCurrentIndex(0);
    w->txtFind->setText("work_mem");
    w->Reload();
    QTreeWidgetItem *row = Setting(w, "work_mem");
    ASSERT_NE(row, nullptr);
    QApplication::clipboard()->setText("before");
    w->lstParameter->clearSelection();
    w->lstParameter->setFocus();
    FlushEvents();
    QTest::keyClick(w->lstParameter, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    Select(w->lstParameter, row);
    w->lstParameter->setFocus();
    QTest::keyClick(w->lstParameter, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), row->text(0) + "\twork_mem\tinteger\t" + row->text(3));
    QApplication::clipboard()->setText("before");
    w->pagDB->setCurrentWidget(w->tabVersion);
    FlushEvents();
    w->CopyParameter();
    EXPECT_EQ(QApplication::clipboard()->text(), "before");

    // Narrow enough, the last column keeps its width.
    ShowSettings(w);
    const int last = w->lstParameter->columnWidth(6);
    Main->mdiMain->activeSubWindow()->resize(400, 300);
    FlushEvents();
    EXPECT_EQ(w->lstParameter->columnWidth(6), last);
    Main->mdiMain->activeSubWindow()->resize(1200, 500);
    FlushEvents();
    EXPECT_GT(w->lstParameter->columnWidth(6), 150);
    Shot(w, "server-settings");
}

TEST_F(ServerInfoTest, ChangingASettingForTheSession)
{
    TfrmDB *w = OpenWindow();
    ASSERT_NE(w, nullptr);
    ShowSettings(w);
    w->txtFind->setText("work_mem");
    w->Reload();
    QTreeWidgetItem *row = Setting(w, "work_mem");
    ASSERT_NE(row, nullptr);
    Select(w->lstParameter, row);
    EXPECT_TRUE(w->actChangeParam->isEnabled());

    // The input shows the name and the current value; the answer reaches the server.
    TBoxes boxes;
    QString prompt, initial;
    boxes.OnBox = [&](MessageBoxRequest &r) {
        if (r.kind == MessageBoxRequest::Kind::Input) {
            prompt = r.text;
            initial = r.value;
            r.value = "8MB";
        }
    };
    boxes.Answers = {IDOK};
    const QString before = row->text(3);
    w->actChangeParam->trigger();
    FlushEvents();
    EXPECT_EQ(prompt, "work_memの値を変更します。");
    EXPECT_EQ(initial, before);
    EXPECT_EQ(ShowOn(Conn, "work_mem"), "8MB");
    row = Setting(w, "work_mem");
    ASSERT_NE(row, nullptr) << "the list is read again with the same search";
    EXPECT_EQ(row->text(3), "8192");

    // Quotes, Japanese and an empty text reach the server unchanged (Enter opens the input).
    w->txtFind->setText("search_path");
    w->Reload();
    for (const QString &value : {QStringLiteral("\"it's \"\"日本語\"\" \\ %\", public"), QString()}) {
        QTreeWidgetItem *path = Setting(w, "search_path");
        ASSERT_NE(path, nullptr);
        Select(w->lstParameter, path);
        boxes.OnBox = [value](MessageBoxRequest &r) { r.value = value; };
        boxes.Answers = {IDOK};
        QTest::keyClick(w->lstParameter, Qt::Key_Return);
        FlushEvents();
        EXPECT_EQ(ShowOn(Conn, "search_path"), value);
    }

    // Cancel sends nothing.
    QStringList sent;
    Conn->dbsMain()->setStatementObserver([&sent](const QString &s) { sent << s; });
    boxes.OnBox = {};
    boxes.Answers = {IDCANCEL};
    w->actChangeParam->trigger();
    FlushEvents();
    Conn->dbsMain()->setStatementObserver({});
    EXPECT_TRUE(sent.isEmpty()) << sent.join(" | ").toStdString();

    // A setting of another context cannot be changed: no command, no input on double click.
    w->txtFind->setText("max_connections");
    w->Reload();
    QTreeWidgetItem *fixed = Setting(w, "max_connections");
    ASSERT_NE(fixed, nullptr);
    Select(w->lstParameter, fixed);
    EXPECT_FALSE(w->actChangeParam->isEnabled());
    const qsizetype shown = boxes.Texts.size();
    emit w->lstParameter->itemDoubleClicked(fixed, 1);
    QTest::keyClick(w->lstParameter, Qt::Key_Return);
    FlushEvents();
    EXPECT_EQ(boxes.Texts.size(), shown);
}

TEST_F(ServerInfoTest, ARefusedValueLeavesTheOpenBlockUsable)
{
    TfrmDB *w = OpenWindow();
    ASSERT_NE(w, nullptr);
    Conn->ExecuteSQL("BEGIN");
    Conn->ExecuteSQL("CREATE TABLE " + schema() + ".kept (x int)");
    QList<int> flags;
    const QStringList texts = ChangeSetting(w, "work_mem", "a lot", &flags);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts.last().contains("work_mem")) << texts.last().toStdString();
    EXPECT_EQ(flags.last() & 0xF0, MB_ICONERROR);
    // The block goes on: the table made in it is still there and the block is not failed.
    EXPECT_TRUE(Conn->dbsMain()->inTransaction());
    EXPECT_NO_THROW(Conn->ExecuteSQL("INSERT INTO " + schema() + ".kept VALUES (1)"));
    Conn->ExecuteSQL("ROLLBACK");
}

TEST_F(ServerInfoTest, VersionPageAndALogonWithoutSuperuser)
{
    TfrmDB *w = OpenWindow();
    ASSERT_NE(w, nullptr);
    w->pagDB->setCurrentWidget(w->tabVersion);
    FlushEvents();
    ASSERT_EQ(w->lstVersion->count(), 10);
    EXPECT_TRUE(w->lstVersion->item(0)->text().startsWith("バージョン      ：PostgreSQL 15")) << w->lstVersion->item(0)->text().toStdString();
    EXPECT_EQ(w->lstVersion->item(5)->text(), "Dataディレクトリ：" + scalar("SHOW data_directory"));
    EXPECT_TRUE(w->lstVersion->item(2)->text().contains(QRegularExpression("：\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$")));
    Shot(w, "server-version");

    // Without superuser: the file paths are hidden, and a superuser setting is refused with
    // the server's message.
    TfrmObject *clerk = Logon("sample_clerk", "sample_clerk");
    ASSERT_NE(clerk, nullptr);
    TfrmDB *cw = OpenFromTree<TfrmDB>("actDatabase", clerk);
    ASSERT_NE(cw, nullptr);
    ASSERT_NE(cw, w);
    cw->pagDB->setCurrentWidget(cw->tabVersion);
    FlushEvents();
    ASSERT_EQ(cw->lstVersion->count(), 10);
    EXPECT_EQ(cw->lstVersion->item(5)->text(), "Dataディレクトリ：");
    EXPECT_EQ(cw->lstVersion->item(6)->text(), "構成設定ファイル：");
    EXPECT_EQ(scalar("SELECT context FROM pg_settings WHERE name = 'log_min_duration_statement'"), "superuser");
    const QStringList texts = ChangeSetting(cw, "log_min_duration_statement", "100");
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts.last().contains("permission denied")) << texts.last().toStdString();
}

} // namespace

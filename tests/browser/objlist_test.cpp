// The object tree and list on the sandbox server: both tree orders and the schema filter on
// the sample database, every kind's list with checked values, the all-types list, the find
// box and its history, column widths per layout, sorting, Esc, quoted and Japanese names,
// and the faults the list guards against (sequence values, trigger words in names,
// database names with quotes, internal triggers, partitioned tables).
#include "browser/objlist.h"
#include "browser/objtree.h"
#include "controls/kdcomctrls.h"
#include "controls/kdstdctl.h"
#include "core/kdreg.h"
#include "core/kdsub_service.h"
#include "core/kdsub_text.h"
#include "browser/objbrowser_fixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QScopeGuard>
#include <QToolButton>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <optional>
#include <utility>

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

// A tree and a list side by side in one window, as the connection window holds them.
class Browser {
public:
    Browser(const QString &Database, const QString &Login)
        : Conn(Database, Login), Tree(&Conn, &Window), List(&Conn, &Window)
    {
        Tree.GetSchemaInfo = [this](QStringList &l) { l = TreeSchemaNames(*Conn.dbsMain()); };
        Window.resize(900, 600);
    }
    // Selects the node at Path (texts below the root) and fills the list for it.
    void Show(const QStringList &Path, bool IsGrep = false)
    {
        QTreeWidgetItem *item = Tree.lstTree->topLevelItem(0);
        for (const QString &t : Path) {
            QTreeWidgetItem *next = nullptr;
            for (int i = 0; item && i < item->childCount(); ++i)
                if (ObjectTreeNodeName(item->child(i)) == t)
                    next = item->child(i);
            ASSERT_NE(next, nullptr) << t.toStdString();
            item = next;
        }
        Tree.lstTree->setCurrentItem(item);
        List.ShowObject(IsGrep, Tree.Selection(), Tree.Disp());
    }
    TObjectListModel &Model() { return *List.lstObject->Model(); }
    // The row of a name (and schema when given); -1 when absent.
    int Find(const QString &Name, const QString &Schema = QString())
    {
        for (int r = 0; r < Model().rowCount(); ++r)
            if (Model().Row(r).Caption == Name && (Schema.isEmpty() || Model().SubItem(r, 0) == Schema))
                return r;
        return -1;
    }
    QStringList Names()
    {
        QStringList n;
        for (int r = 0; r < Model().rowCount(); ++r)
            n << Model().Row(r).Caption;
        return n;
    }

    TestConnServices Conn;
    QWidget Window;
    TObjectTreePane Tree;
    TObjectListPane List;
};

class SampleBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetOptionsToDefaults();
        B = std::make_unique<Browser>(testdb::params().sampleDatabase, u("sales"));
        B->Tree.ShowTree();
    }
    void TearDown() override { B.reset(); }
    TkdOption &Opt() { return TkdOption::Global(); }
    std::unique_ptr<Browser> B;
};

QStringList childTexts(QTreeWidgetItem *item)
{
    QStringList t;
    for (int i = 0; i < item->childCount(); ++i)
        t << ObjectTreeNodeName(item->child(i));
    return t;
}

TEST_F(SampleBrowserTest, TreeOrdersAndSchemaFilter)
{
    QTreeWidgetItem *root = B->Tree.lstTree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), testdb::params().sampleDatabase);
    const QStringList schemas = childTexts(root);
    for (const char *s : {"Archive", "hr", "inventory", "pg_catalog", "pg_toast", "public", "reporting", "sales", "経理"})
        EXPECT_TRUE(schemas.contains(u(s))) << s;
    // sorted ignoring case; the login schema selected and expanded with its nine types
    EXPECT_LT(schemas.indexOf(u("Archive")), schemas.indexOf(u("hr")));
    QTreeWidgetItem *sales = B->Tree.lstTree->currentItem();
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(sales->text(0), u("sales"));
    EXPECT_TRUE(sales->isExpanded());
    EXPECT_EQ(childTexts(sales), (QStringList{u("TABLE"), u("INDEX"), u("VIEW"), u("FUNCTION"), u("TYPE"),
                                              u("TRIGGER"), u("SEQUENCE"), u("CONSTRAINT"), u("RULE")}));
    EXPECT_EQ(childTexts(root->child(schemas.indexOf(u("pg_toast")))), (QStringList{u("TABLE"), u("INDEX")}));
    EXPECT_EQ(static_cast<TkdTreeNode *>(sales)->Data().toInt(), 126);

    // type first: the root is selected, each type lists the schemas
    B->Tree.btnTree2->click();
    EXPECT_EQ(Opt().TreeSort, 1);
    root = B->Tree.lstTree->topLevelItem(0);
    EXPECT_EQ(B->Tree.lstTree->currentItem(), root);
    EXPECT_EQ(root->child(0)->text(0), u("TABLE"));
    EXPECT_TRUE(childTexts(root->child(0)).contains(u("経理")));
    EXPECT_EQ(B->Tree.btnLevel1->toolTip(), u("オブジェクトタイプ選択時にオブジェクト一覧を表示する"));

    // the login schema only
    B->Tree.cmbTree->setCurrentIndex(1);
    Q_EMIT B->Tree.cmbTree->activated(1);
    EXPECT_EQ(B->Tree.Disp(), 1);
    EXPECT_EQ(childTexts(B->Tree.lstTree->topLevelItem(0)->child(0)), QStringList{u("sales")});

    // the stored schemas, matched by their exact names as the list's statement matches them
    // ("HR" is no schema of the sample); a cancelled dialog changes nothing
    WriteStoredSchemas(testdb::params().sampleDatabase, {u("HR"), u("hr"), u("経理")});
    B->Tree.ShowSchemaFilter = [] { return false; };
    Q_EMIT B->Tree.cmbTree->activated(2);
    EXPECT_EQ(B->Tree.Disp(), 1);
    EXPECT_EQ(B->Tree.cmbTree->currentIndex(), 1);
    B->Tree.ShowSchemaFilter = [] { return true; };
    B->Tree.btnTree1->click();
    Q_EMIT B->Tree.cmbTree->activated(2);
    EXPECT_EQ(B->Tree.Disp(), 2);
    EXPECT_EQ(childTexts(B->Tree.lstTree->topLevelItem(0)), (QStringList{u("hr"), u("経理")}));
    // the all-types list of the root follows the stored schemas
    B->Show({});
    ASSERT_GT(B->Model().rowCount(), 0);
    for (int r = 0; r < B->Model().rowCount(); ++r)
        EXPECT_TRUE(B->Model().SubItem(r, 0) == u("hr") || B->Model().SubItem(r, 0) == u("経理"));
}

TEST_F(SampleBrowserTest, SelectionChangeIsReportedAfterTheDelay)
{
    QSignalSpy spy(&B->Tree, &TObjectTreePane::TreeChange);
    EXPECT_EQ(spy.count(), 0); // building the tree reports nothing
    QTreeWidgetItem *root = B->Tree.lstTree->topLevelItem(0);
    B->Tree.lstTree->setCurrentItem(root);
    B->Tree.lstTree->setCurrentItem(root->child(0));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(spy.wait(1000));
    EXPECT_EQ(spy.count(), 1); // one report for the settled selection
    const TTreeSelection s = B->Tree.Selection();
    EXPECT_EQ(s.Level, 1);
    EXPECT_EQ(s.Text, ObjectTreeNodeName(root->child(0)));
}

// Expected sub-items of one row: position and text.
struct Expect {
    const char *Name;
    const char *Schema;
    std::vector<std::pair<int, QString>> Sub;
};

TEST_F(SampleBrowserTest, DetailListsOfEveryKind)
{
    Opt().TreeData = true;
    testdb::ConnPtr pg = testdb::connect(testdb::params().sampleDatabase);
    auto oid = [&](const char *sql) { return testdb::scalar(pg.get(), u(sql)); };
    const QString ordersKB = SizeInKBText(QString::number(
        oid("SELECT relpages FROM pg_class WHERE oid = 'sales.orders'::regclass").toLongLong() * 8192));

    struct Case { QStringList Path; std::vector<Expect> Rows; const char *Absent; };
    const std::vector<Case> cases = {
        {{u("sales"), u("TABLE")},
         {{"orders", "sales", {{1, u("TABLE")}, {2, oid("SELECT 'sales.orders'::regclass::oid")}, {3, u("pg_default")},
                               {4, ordersKB}, {5, u("○")}, {6, u("○")}, {7, u("－")}, {8, u("－")}, {9, u("vantor")}, {10, u("受注")}}},
          {"order_audit", "sales", {{6, u("－")}, {7, u("○")}}},
          {"ContactHistory", "sales", {{10, u("顧客への連絡履歴（大文字小文字を区別する表名）")}}}},
         "order_summary"},
        {{u("inventory"), u("TABLE")},
         {{"stock_movements", "inventory", {{1, u("TABLE")}}}, // partitioned
          {"inspections", "inventory", {{8, u("○")}}}},
         nullptr},
        {{u("sales"), u("INDEX")},
         {{"orders_pkey", "sales", {{1, u("INDEX")}, {3, u("pg_default")}, {5, u("orders")}, {6, u("sales")}}}},
         nullptr},
        {{u("hr"), u("VIEW")},
         {{"employee_directory", "hr", {{1, u("VIEW")}, {2, oid("SELECT 'hr.employee_directory'::regclass::oid")}, {3, u("vantor")}, {4, u("社員名簿（在籍者のみ）")}}},
          {"部署別人数", "hr", {{1, u("VIEW")}}}},
         nullptr},
        {{u("sales"), u("FUNCTION")},
         {{"customer_stats", "sales", {{1, u("FUNCTION")}, {3, u("integer,bigint,numeric,\"pg_catalog\".\"date\"")}, {4, u("record")}, {12, u("integer")}}},
          {"join_codes", "sales", {{3, u("\"pg_catalog\".\"text\",\"pg_catalog\".\"_text\"")}, {12, u("\"pg_catalog\".\"text\",\"pg_catalog\".\"_text\"")}}},
          {"normalize_range", "sales", {{12, u("numeric,numeric")}}}},
         nullptr},
        {{u("sales"), u("TYPE")},
         {{"order_status", "sales", {{1, u("TYPE")}, {3, u("e")}, {8, oid("SELECT 'sales.order_status'::regtype::oid")}, {13, u("e")}}},
          {"address", "sales", {{3, u("c")}}}},
         nullptr},
        {{u("sales"), u("TRIGGER")},
         {{"orders_audit_insert_delete", "sales", {{1, u("TRIGGER")}, {3, u("orders")}, {4, u("sales")}, {5, u("AFTER")}, {6, u("INSERT, DELETE")}, {7, u("sales")}, {8, u("log_order_change")}, {11, u("orders")}}},
          {"orders_audit_status", "sales", {{5, u("AFTER")}, {6, u("UPDATE")}}},
          {"order_lines_log_change", "sales", {{6, u("UPDATE, DELETE, TRUNCATE")}}},
          {"order_summary_cancel", "sales", {{5, u("INSTEAD")}, {6, u("DELETE")}}}},
         nullptr},
        {{u("sales"), u("RULE")},
         {{"order_audit_no_delete", "sales", {{1, u("RULE")}, {3, u("order_audit")}, {5, u("DELETE")}, {6, u("INSTEAD")}, {7, u("Origin")}, {11, u("order_audit")}}},
          {"顧客ランク変更", "sales", {{5, u("UPDATE")}, {6, u("ALSO")}}}},
         nullptr},
        {{u("sales"), u("SEQUENCE")},
         {{"ticket_no_seq", "sales", {{1, u("SEQUENCE")}, {3, u("100")}, {4, u("100")}, {5, u("999990")}, {6, u("10")}, {7, u("YES")}, {8, u("5")}, {10, u("問い合わせ番号（循環する独立シーケンス）")}}}},
         nullptr},
        {{u("Archive"), u("SEQUENCE")},
         {{"Legacy Counter", "Archive", {{3, u("-1")}, {4, u("-1000000")}, {5, u("-1")}, {6, u("-1")}, {7, u("NO")}}}},
         nullptr},
        {{u("sales"), u("CONSTRAINT")},
         {{"orders_pkey", "sales", {{1, u("CONSTRAINT")}, {3, u("P")}, {4, u("orders")}, {5, u("sales")}, {11, u("orders")}}},
          {"price_history_no_overlap", "sales", {{3, u("X")}}}},
         // a domain's CHECK is the domain's, no table constraint's row
         "email_address_check"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Path.join(u"/").toStdString());
        B->Show(c.Path);
        EXPECT_EQ(B->List.ViewType(), c.Path.last());
        EXPECT_EQ(B->Model().columnCount(), ObjectListColumns(c.Path.last(), true).size());
        for (const Expect &e : c.Rows) {
            const int r = B->Find(u(e.Name), u(e.Schema));
            ASSERT_GE(r, 0) << e.Name;
            EXPECT_EQ(B->Model().Row(r).ImageIndex, ObjectTypeOfName(c.Path.last()));
            for (const auto &[pos, text] : e.Sub)
                EXPECT_EQ(B->Model().SubItem(r, pos), text) << e.Name << " sub-item " << pos;
        }
        if (c.Absent) {
            EXPECT_EQ(B->Find(u(c.Absent)), -1);
        }
    }
    // no trigger the server made for itself (foreign keys) anywhere
    B->Show({});
    for (const QString &n : B->Names())
        EXPECT_FALSE(n.startsWith(u("RI_ConstraintTrigger"))) << n.toStdString();
}

TEST_F(SampleBrowserTest, PlainAndAllTypesListsKeepTheSubItemContract)
{
    QAbstractItemModelTester tester(&B->Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    B->Show({u("sales"), u("FUNCTION")});
    EXPECT_EQ(B->List.ViewType(), u("SOURCE"));
    EXPECT_EQ(B->List.TreeDispState(), u("FUNCTION"));
    int r = B->Find(u("customer_stats"));
    ASSERT_GE(r, 0);
    EXPECT_EQ(B->Model().SubItem(r, 2), u("integer,bigint,numeric,\"pg_catalog\".\"date\""));
    testdb::ConnPtr pg = testdb::connect(testdb::params().sampleDatabase);
    const QString statsOid = testdb::scalar(pg.get(), u("SELECT 'sales.customer_stats'::regproc::oid"));
    EXPECT_EQ(B->Model().SubItem(r, 8), statsOid);

    // the sales schema node lists every kind in one list
    B->Show({u("sales")});
    EXPECT_EQ(B->List.TreeDispState(), u("%"));
    EXPECT_EQ(B->Model().columnCount(), 8);
    QSet<int> kinds;
    for (int i = 0; i < B->Model().rowCount(); ++i)
        kinds.insert(B->Model().Row(i).ImageIndex);
    EXPECT_EQ(kinds, (QSet<int>{45, 46, 47, 52, 55, 57, 58, 66, 127}));
    r = B->Find(u("customer_stats"));
    EXPECT_EQ(B->Model().SubItem(r, 3), u("integer,bigint,numeric,\"pg_catalog\".\"date\""));
    EXPECT_EQ(B->Model().SubItem(r, 8), statsOid);
    EXPECT_EQ(B->Model().SubItem(r, 12), u("integer"));
    r = B->Find(u("orders_audit_status"));
    EXPECT_EQ(B->Model().SubItem(r, 2), u("orders"));
    EXPECT_EQ(B->Model().SubItem(r, 11), u("orders"));
    r = B->Find(u("order_status"));
    EXPECT_EQ(B->Model().SubItem(r, 13), u("e"));

    // with TreeData the OID column shows
    Opt().TreeData = true;
    B->Show({u("sales")});
    EXPECT_EQ(B->Model().columnCount(), 9);
    r = B->Find(u("orders"), u("sales"));
    EXPECT_EQ(B->Model().SubItem(r, 2), testdb::scalar(pg.get(), u("SELECT 'sales.orders'::regclass::oid")));

    // level buttons off: root and level-1 nodes leave the list empty
    B->Tree.btnLevel1->click();
    EXPECT_FALSE(Opt().ShowLevel1);
    B->Show({u("sales")});
    EXPECT_EQ(B->Model().rowCount(), 0);
    EXPECT_EQ(B->Model().columnCount(), 0);
    B->Tree.btnLevel0->click();
    B->Show({});
    EXPECT_EQ(B->Model().rowCount(), 0);
}

TEST_F(SampleBrowserTest, FindBoxAndHistory)
{
    B->List.cmbFind->setEditText(u("order"));
    B->Show({u("sales"), u("TABLE")});
    EXPECT_EQ(B->Names().size(), 3); // orders, order_lines, order_audit
    for (const QString &n : B->Names())
        EXPECT_TRUE(n.contains(u("order")));
    B->List.cmbFind->setEditText(u("cust%"));
    B->Show({u("sales"), u("TABLE")});
    EXPECT_EQ(B->Names(), QStringList{u("customers")});
    B->List.cmbFind->setEditText(u("order"));
    B->Show({u("sales"), u("TABLE")});
    QStringList items;
    for (int i = 0; i < B->List.cmbFind->count(); ++i)
        items << B->List.cmbFind->itemText(i);
    EXPECT_EQ(items, (QStringList{u("order"), u("cust%")}));
    QStringList stored;
    LoadFindHistory(stored);
    EXPECT_EQ(stored, items);
    // a full-text search lists every name and leaves the history alone
    B->Show({u("sales"), u("TABLE")}, true);
    EXPECT_GT(B->Names().size(), 3);
    EXPECT_EQ(B->List.cmbFind->count(), 2);
    // without FindAuto the text must match the whole name
    Opt().FindAuto = false;
    B->List.cmbFind->setEditText(u("order"));
    B->Show({u("sales"), u("TABLE")});
    EXPECT_EQ(B->Model().rowCount(), 0);
    // Japanese names are found too
    Opt().FindAuto = true;
    B->List.cmbFind->setEditText(u("社員"));
    B->Show({u("hr"), u("TABLE")});
    EXPECT_EQ(B->Names(), QStringList{u("社員")});
    // a new pane starts with the stored history
    TObjectListPane other(&B->Conn);
    other.LoadFindHistory();
    EXPECT_EQ(other.cmbFind->itemText(0), u("社員"));
}

TEST_F(SampleBrowserTest, ColumnWidthsAreKeptPerLayout)
{
    Opt().TreeData = true;
    B->Show({u("sales"), u("TABLE")});
    EXPECT_EQ(B->List.lstObject->columnWidth(5), 140);
    B->List.lstObject->setColumnWidth(1, 177);
    B->Show({u("sales"), u("VIEW")});
    EXPECT_EQ(B->List.lstObject->columnWidth(1), 100);
    B->List.lstObject->setColumnWidth(1, 133);
    B->Show({u("sales"), u("TABLE")});
    EXPECT_EQ(B->List.lstObject->columnWidth(1), 177);
    B->Show({u("sales"), u("VIEW")});
    EXPECT_EQ(B->List.lstObject->columnWidth(1), 133);
    // list style shows the captions alone and writes no width of the hidden columns
    B->List.lstObject->SetStyle(TListStyle::List);
    B->Show({u("sales"), u("TABLE")});
    EXPECT_TRUE(B->List.lstObject->isHeaderHidden());
    EXPECT_TRUE(B->List.lstObject->isColumnHidden(1));
    B->List.lstObject->SetStyle(TListStyle::Report);
    B->Show({u("sales"), u("VIEW")});
    EXPECT_EQ(B->List.lstObject->columnWidth(1), 133);
}

// Every fill saves the column widths first; the settings file is rewritten (and flushed)
// only when a width changed, and then once for all of them.
TEST_F(SampleBrowserTest, AFillWritesTheSettingsFileOnlyWhenAWidthChanged)
{
    Opt().TreeData = true;
    B->Show({u("sales"), u("TABLE")});
    const QString path = UserSettingsStore().filePath();
    auto identity = [&path] {
        struct stat st {};
        ::stat(path.toLocal8Bit().constData(), &st);
        return std::pair<ino_t, qint64>(st.st_ino, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
    };
    B->Show({u("sales"), u("TABLE")});
    const auto before = identity();
    B->Show({u("sales"), u("TABLE")});
    B->Show({u("sales"), u("TABLE")});
    EXPECT_EQ(identity(), before) << "fills with the same widths wrote the settings file";
    B->List.lstObject->setColumnWidth(1, 181);
    B->List.lstObject->setColumnWidth(2, 97);
    B->Show({u("sales"), u("TABLE")});
    EXPECT_NE(identity(), before);
    EXPECT_EQ(B->List.lstObject->columnWidth(1), 181);
    EXPECT_EQ(B->List.lstObject->columnWidth(2), 97);
}

TEST_F(SampleBrowserTest, SortingByColumnsWithQuotedAndJapaneseNames)
{
    Opt().TreeData = true;
    B->Show({u("Archive"), u("TABLE")});
    EXPECT_EQ(B->Names(), (QStringList{u("Memo \"Draft\""), u("Orders 2019")}));
    B->List.lstObject->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(B->Names(), (QStringList{u("Orders 2019"), u("Memo \"Draft\"")}));
    // a new fill keeps the chosen order
    B->Show({u("hr"), u("TABLE")});
    QStringList names = B->Names();
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return CompareObjectNames(a, b) > 0;
    });
    EXPECT_EQ(names, sorted);
    EXPECT_TRUE(names.contains(u("社員")));
    // the size column sorts as numbers, the selection follows its row
    B->Show({u("sales"), u("TABLE")});
    const int orders = B->Find(u("orders"));
    B->List.lstObject->selectionModel()->select(B->Model().index(orders, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    B->List.lstObject->sortByColumn(5, Qt::DescendingOrder);
    double previous = 1e300;
    for (int r = 0; r < B->Model().rowCount(); ++r) {
        const double v = KdNumberOfText(B->Model().SubItem(r, 4));
        EXPECT_LE(v, previous);
        previous = v;
    }
    const QList<int> selected = B->List.lstObject->SelectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(B->Model().Row(selected.first()).Caption, u("orders"));
    // overlapping and separate ranges give each row once, in order
    ASSERT_GE(B->Model().rowCount(), 6);
    auto *sel = B->List.lstObject->selectionModel();
    auto rows = [&](int top, int bottom) {
        sel->select(QItemSelection(B->Model().index(top, 0), B->Model().index(bottom, 0)),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    sel->clearSelection();
    rows(5, 5);
    rows(1, 3);
    rows(0, 2);
    EXPECT_EQ(B->List.lstObject->SelectedRows(), (QList<int>{0, 1, 2, 3, 5}));
}

TEST_F(SampleBrowserTest, EscStopsTheFillAndKeepsWhatWasRead)
{
    B->Window.show();
    QApplication::setActiveWindow(&B->Window);
    B->List.lstObject->setFocus();
    ASSERT_EQ(QApplication::activeWindow(), &B->Window);
    QSignalSpy counts(&B->List, &TObjectListPane::DefMessage);
    B->List.SetPollInterval(0);
    QCoreApplication::postEvent(B->List.lstObject,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    B->Show({u("pg_catalog"), u("TABLE")});
    EXPECT_EQ(B->Model().rowCount(), 1);
    ASSERT_FALSE(counts.isEmpty());
    EXPECT_EQ(counts.last().at(0).toInt(), 1);
    QCoreApplication::processEvents(); // the Esc is delivered afterwards
    B->Show({u("pg_catalog"), u("TABLE")});
    EXPECT_GT(B->Model().rowCount(), 50);
    EXPECT_EQ(counts.last().at(0).toInt(), B->Model().rowCount());
}

// Servers before 10 keep the sequence values in the relation; that statement fails on this
// server, and the fill shows empty values instead of failing. Each sequence's statement
// reaches the server (the server's refusal is seen), though the list's own statement had
// its rows handed over while it ran.
TEST_F(SampleBrowserTest, SequenceValuesOfOlderServersFailSoftly)
{
    Opt().TreeData = true;
    B->Conn.SetDBVer(90600);
    QStringList states;
    B->Conn.dbsMain()->setOnError([&](std::optional<db::Error> &e) { states << e->sqlState; });
    B->Show({u("sales"), u("SEQUENCE")});
    B->Conn.dbsMain()->setOnError({});
    EXPECT_EQ(states.size(), B->Model().rowCount());
    EXPECT_EQ(states.count(u("42703")), states.size()) << states.join(u' ').toStdString();
    const int r = B->Find(u("ticket_no_seq"));
    ASSERT_GE(r, 0);
    for (int i = 3; i <= 8; ++i)
        EXPECT_EQ(B->Model().SubItem(r, i), QString());
    EXPECT_EQ(B->Model().SubItem(r, 10), u("問い合わせ番号（循環する独立シーケンス）"));
}

class SchemaBrowserTest : public testdb::SchemaTest {
protected:
    void SetUp() override
    {
        testdb::SchemaTest::SetUp();
        ResetOptionsToDefaults();
        TkdOption::Global().TreeData = true;
    }
};

TEST_F(SchemaBrowserTest, TriggerWordsInNamesDoNotCount)
{
    exec(u("CREATE TABLE update_log (id int)"));
    exec(u("CREATE FUNCTION truncate_all() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'"));
    exec(u("CREATE TRIGGER before_delete AFTER INSERT ON update_log FOR EACH ROW EXECUTE FUNCTION truncate_all()"));
    Browser b(testdb::params().database, schema());
    b.Tree.ShowTree();
    b.Show({schema(), u("TRIGGER")});
    const int r = b.Find(u("before_delete"));
    ASSERT_GE(r, 0);
    EXPECT_EQ(b.Model().SubItem(r, 5), u("AFTER"));
    EXPECT_EQ(b.Model().SubItem(r, 6), u("INSERT"));
}

TEST_F(SchemaBrowserTest, SequenceTheUserMayNotReadShowsNoLastValue)
{
    const QString role = testdb::uniqueName(u("noread"));
    exec(u("CREATE SEQUENCE secret_seq"));
    exec(u("CREATE SEQUENCE open_seq START 7"));
    exec(u("CREATE ROLE ") + role);
    exec(u("GRANT USAGE ON SCHEMA ") + schema() + u(" TO ") + role);
    exec(u("GRANT SELECT ON ") + schema() + u(".open_seq TO ") + role);
    {
        Browser b(testdb::params().database, schema());
        b.Conn.dbsMain()->execute(u("SET ROLE ") + role);
        b.Tree.GetSchemaInfo = [&](QStringList &l) { l = {schema()}; };
        b.Tree.ShowTree();
        b.Show({schema(), u("SEQUENCE")});
        const int secret = b.Find(u("secret_seq"));
        const int open = b.Find(u("open_seq"));
        ASSERT_GE(secret, 0);
        ASSERT_GE(open, 0);
        // The definition values are the catalog's; the last value is not the user's to read.
        EXPECT_EQ(b.Model().SubItem(secret, 3), SequenceValueDeniedText());
        EXPECT_EQ(b.Model().SubItem(secret, 4), u("1"));
        EXPECT_EQ(b.Model().SubItem(open, 3), u("7"));
        EXPECT_EQ(b.Model().SubItem(open, 4), u("1"));
        b.Conn.dbsMain()->execute(u("RESET ROLE"));
    }
    exec(u("DROP OWNED BY ") + role);
    exec(u("DROP ROLE ") + role);
}

// Logged on as a role that may not use one schema: the sequence list of every schema still
// reads, each sequence with its catalog values, the last value where the role may read it
// (as psql as that role reads it) and a word where it may not.
TEST_F(SchemaBrowserTest, ASchemaWithoutUsageLeavesTheOtherSequencesValues)
{
    const QString role = testdb::uniqueName(u("nouse"));
    const QString locked = testdb::uniqueName(u("locked"));
    testdb::ExtraSchemas extra({locked});
    exec(u("CREATE SEQUENCE open_seq START 42"));
    exec(u("SELECT nextval('open_seq')"));
    exec(u("CREATE SEQUENCE %1.hidden_seq START 5 INCREMENT 3").arg(locked));
    exec(u("CREATE ROLE ") + role);
    exec(u("GRANT USAGE ON SCHEMA ") + schema() + u(" TO ") + role);
    exec(u("GRANT SELECT ON ") + schema() + u(".open_seq TO ") + role);
    auto cleanup = qScopeGuard([&] {
        exec(u("DROP OWNED BY ") + role);
        exec(u("DROP ROLE ") + role);
    });
    TkdOption::Global().TreeSort = 1; // type first: the SEQUENCE node lists every schema
    TkdOption::Global().ShowLevel1 = true;
    Browser b(testdb::params().database, schema());
    b.Conn.dbsMain()->execute(u("SET ROLE ") + role);
    b.Tree.GetSchemaInfo = [&](QStringList &l) { l = {schema(), locked}; };
    b.Tree.ShowTree();
    b.Show({u("SEQUENCE")});
    const int open = b.Find(u("open_seq"), schema());
    const int hidden = b.Find(u("hidden_seq"), locked);
    ASSERT_GE(open, 0);
    ASSERT_GE(hidden, 0);
    EXPECT_EQ(b.Model().SubItem(open, 3), u("42"));
    EXPECT_EQ(b.Model().SubItem(hidden, 3), SequenceValueDeniedText());
    EXPECT_EQ(b.Model().SubItem(hidden, 4), u("1"));
    EXPECT_EQ(b.Model().SubItem(hidden, 6), u("3"));
    b.Conn.dbsMain()->execute(u("RESET ROLE"));
}

// One object of each catalog shape the lists may meet; every kind's list holds exactly the
// catalog's objects of that kind in the schema, each once, with its OID, owner and comment
// as the catalog holds them: a foreign table's trigger, a partitioned table's index (not its
// copies on the partitions, which it makes, as a partitioned table's trigger is listed and not
// its clones), and no domain CHECK among the table constraints.
TEST_F(SchemaBrowserTest, EveryKindListsWhatTheCatalogHolds)
{
    const QString fdw = testdb::uniqueName(u("fdw"));
    exec(u("CREATE FOREIGN DATA WRAPPER ") + fdw);
    auto dropFdw = qScopeGuard([&] { exec(u("DROP FOREIGN DATA WRAPPER %1 CASCADE").arg(fdw)); });
    exec(u("CREATE SERVER %1 FOREIGN DATA WRAPPER %1").arg(fdw));
    const char *ddl[] = {
        "CREATE TABLE t1 (id int PRIMARY KEY, v text CONSTRAINT t1_v_check CHECK (v <> 'NOT NULL'))",
        "COMMENT ON TABLE t1 IS '表一'",
        "CREATE TABLE pt (k int, v int) PARTITION BY RANGE (k)",
        "CREATE TABLE pt_a PARTITION OF pt FOR VALUES FROM (0) TO (10)",
        "CREATE INDEX pt_k_idx ON pt (k)",
        "COMMENT ON INDEX pt_k_idx IS '分割索引'",
        "CREATE FUNCTION trg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'",
        "CREATE TRIGGER t1_trg AFTER UPDATE ON t1 FOR EACH ROW EXECUTE FUNCTION trg()",
        "COMMENT ON TRIGGER t1_trg ON t1 IS '更新記録'",
        "CREATE VIEW v1 AS SELECT id FROM t1",
        "CREATE RULE r1 AS ON DELETE TO v1 DO INSTEAD NOTHING",
        "CREATE DOMAIN posint AS int CONSTRAINT posint_check CHECK (VALUE > 0)",
        "CREATE SEQUENCE s1",
        "CREATE TYPE e1 AS ENUM ('a')",
    };
    for (const char *sql : ddl)
        exec(u(sql));
    exec(u("CREATE FOREIGN TABLE ft (a int) SERVER ") + fdw);
    exec(u("CREATE TRIGGER ft_trg BEFORE INSERT ON ft FOR EACH ROW EXECUTE FUNCTION trg()"));

    // kind, the names its list holds, and the catalog's OID, owner and comment of each name
    struct Kind {
        const char *Type;
        QStringList Names;
        const char *Catalog; // SELECT oid, owner, comment of the object named $1 in schema $2
        int OwnerPos, CommentPos;
    };
    const char *rel = "SELECT c.oid, pg_get_userbyid(c.relowner), obj_description(c.oid, 'pg_class') FROM pg_class c "
                      "WHERE c.relname = $1 AND c.relnamespace = $2::regnamespace";
    const std::vector<Kind> kinds = {
        {"TABLE", {u("ft"), u("pt"), u("pt_a"), u("t1")}, rel, 9, 10},
        {"INDEX", {u("pt_k_idx"), u("t1_pkey")}, rel, 7, 8},
        {"VIEW", {u("v1")}, rel, 3, 4},
        {"SEQUENCE", {u("s1")}, rel, 9, 10},
        {"TRIGGER", {u("ft_trg"), u("t1_trg")},
         "SELECT g.oid, pg_get_userbyid(c.relowner), obj_description(g.oid, 'pg_trigger') FROM pg_trigger g "
         "JOIN pg_class c ON c.oid = g.tgrelid WHERE g.tgname = $1 AND c.relnamespace = $2::regnamespace",
         9, 10},
        {"CONSTRAINT", {u("t1_pkey"), u("t1_v_check")},
         "SELECT o.oid, pg_get_userbyid(c.relowner), obj_description(o.oid, 'pg_constraint') FROM pg_constraint o "
         "JOIN pg_class c ON c.oid = o.conrelid WHERE o.conname = $1 AND o.connamespace = $2::regnamespace",
         6, 7},
        {"RULE", {u("r1")},
         "SELECT r.oid, pg_get_userbyid(c.relowner), obj_description(r.oid, 'pg_rewrite') FROM pg_rewrite r "
         "JOIN pg_class c ON c.oid = r.ev_class WHERE r.rulename = $1 AND c.relnamespace = $2::regnamespace",
         8, 9},
    };
    Browser b(testdb::params().database, schema());
    b.Tree.GetSchemaInfo = [&](QStringList &l) { l = {schema()}; };
    b.Tree.ShowTree();
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.Type);
        b.Show({schema(), u(k.Type)});
        QStringList names = b.Names();
        names.sort();
        EXPECT_EQ(names, k.Names) << names.join(u',').toStdString();
        for (const QString &name : k.Names) {
            const int r = b.Find(name, schema());
            if (r < 0)
                continue; // named above
            QString sql = u("SELECT concat_ws(chr(1), oid, owner, COALESCE(comment, '')) FROM (%1) o(oid, owner, comment)")
                              .arg(u(k.Catalog));
            sql.replace(u("$1"), u("'") + name + u("'")).replace(u("$2"), u("'") + schema() + u("'"));
            const QStringList cat = scalar(sql).split(QChar(1));
            ASSERT_EQ(cat.size(), 3) << name.toStdString();
            EXPECT_EQ(QString::number(b.Model().Row(r).Oid), cat[0]) << name.toStdString();
            EXPECT_EQ(b.Model().SubItem(r, k.OwnerPos), cat[1]) << name.toStdString();
            EXPECT_EQ(b.Model().SubItem(r, k.CommentPos), cat[2]) << name.toStdString();
        }
    }
    // The trigger of the foreign table names its table and schema like any other.
    b.Show({schema(), u("TRIGGER")});
    const int ft = b.Find(u("ft_trg"));
    ASSERT_GE(ft, 0);
    EXPECT_EQ(b.Model().SubItem(ft, 3), u("ft"));
    EXPECT_EQ(b.Model().SubItem(ft, 4), schema());
    EXPECT_EQ(b.Model().SubItem(ft, 5), u("BEFORE"));
}

// A partition in another schema than its parent: the copy its parent's index makes on it is
// listed in the partition's schema (where no row of the parent's stands for it), the parent's
// index in its own; a copy beside its parent stays left out. Before, the partition's index
// showed in no list.
TEST_F(SchemaBrowserTest, APartitionsIndexInAnotherSchemaThanItsParentsIsListedThere)
{
    const QString other = testdb::uniqueName(u("parts"));
    testdb::ExtraSchemas extra({other});
    exec(u("CREATE TABLE pt (k int, v int) PARTITION BY RANGE (k)"));
    exec(u("CREATE TABLE pt_near PARTITION OF pt FOR VALUES FROM (0) TO (10)"));
    exec(u("CREATE TABLE %1.pt_far PARTITION OF pt FOR VALUES FROM (10) TO (20)").arg(other));
    exec(u("CREATE INDEX pt_v_idx ON pt (v)"));
    exec(u("CREATE INDEX far_own ON %1.pt_far (k)").arg(other));
    const QString farCopy = scalar(u("SELECT c.relname FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
                                     "WHERE i.indrelid = '%1.pt_far'::regclass AND c.relname <> 'far_own'").arg(other));
    ASSERT_FALSE(farCopy.isEmpty());
    Browser b(testdb::params().database, schema());
    b.Tree.GetSchemaInfo = [&](QStringList &l) { l = {schema(), other}; };
    b.Tree.ShowTree();
    b.Show({schema(), u("INDEX")});
    QStringList names = b.Names();
    names.sort();
    EXPECT_EQ(names, QStringList{u("pt_v_idx")});
    b.Show({other, u("INDEX")});
    names = b.Names();
    names.sort();
    EXPECT_EQ(names, (QStringList{u("far_own"), farCopy}));
    const int r = b.Find(farCopy, other);
    ASSERT_GE(r, 0);
    EXPECT_EQ(QString::number(b.Model().Row(r).Oid), scalar(u("SELECT '%1.%2'::regclass::oid").arg(other, farCopy)));
}

// Sizes are the catalog's page counts times the server's block size, in 64 bits: a table and
// an index past 2 GiB (pages set as VACUUM sets them) keep the list whole; a table nothing has
// measured yet says so instead of showing 0; a measured one shows its pages.
TEST_F(SchemaBrowserTest, SizesPastTwoGibibytesAndUnmeasuredTables)
{
    exec(u("CREATE TABLE big (id int)"));
    exec(u("CREATE INDEX big_idx ON big (id)"));
    exec(u("CREATE TABLE fresh (id int)"));
    exec(u("INSERT INTO fresh SELECT g FROM generate_series(1, 20000) g"));
    exec(u("CREATE TABLE measured (id int)"));
    exec(u("INSERT INTO measured SELECT g FROM generate_series(1, 20000) g"));
    exec(u("ANALYZE measured"));
    exec(u("CREATE TABLE zz_after (id int)")); // sorts after the others
    exec(u("UPDATE pg_class SET relpages = 300000, reltuples = 1 WHERE oid IN ('big'::regclass, 'big_idx'::regclass)"));
    const qint64 block = scalar(u("SELECT current_setting('block_size')")).toLongLong();
    const qint64 measuredPages = scalar(u("SELECT relpages FROM pg_class WHERE oid = 'measured'::regclass")).toLongLong();
    ASSERT_GT(measuredPages, 0);

    Browser b(testdb::params().database, schema());
    b.Tree.GetSchemaInfo = [&](QStringList &l) { l = {schema()}; };
    b.Tree.ShowTree();
    struct Case { const char *Kind, *Name; QString Size; int Pos; };
    const std::vector<Case> cases = {
        {"TABLE", "big", SizeInKBText(QString::number(300000 * block)), 4},
        {"TABLE", "fresh", SizeInKBText(QString()), 4},
        {"TABLE", "measured", SizeInKBText(QString::number(measuredPages * block)), 4},
        {"TABLE", "zz_after", SizeInKBText(QString()), 4},
        {"INDEX", "big_idx", SizeInKBText(QString::number(300000 * block)), 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        b.Show({schema(), u(c.Kind)});
        const int r = b.Find(u(c.Name));
        ASSERT_GE(r, 0);
        EXPECT_EQ(b.Model().SubItem(r, c.Pos), c.Size);
    }
    EXPECT_EQ(SizeInKBText(QString::number(300000 * block)).trimmed(), u("2,400,000"));
    EXPECT_EQ(SizeInKBText(QString()).trimmed(), UnmeasuredSizeText());
}

// A detail list long enough for many additions of rows, the layout of the last ones alone and
// the sort aside: the rows and columns are the same whether the rows are shown while they
// come (Progress on, looks every few milliseconds), after every single row, or only at the
// end (Progress off); every table once, in name order, with its comment.
TEST_F(SchemaBrowserTest, ALongDetailListShowsTheSameRowsHoweverItIsCutIntoAdditions)
{
    constexpr int kTables = 12000;
    exec(u("DO $$ BEGIN FOR i IN 1..%1 LOOP "
           "EXECUTE format('CREATE TABLE %2.%I (id int)', 't' || lpad(i::text, 5, '0')); "
           "IF i % 7 = 0 THEN EXECUTE format('COMMENT ON TABLE %2.%I IS %L', 't' || lpad(i::text, 5, '0'), '表 ' || i); END IF; "
           "END LOOP; END $$")
             .arg(kTables)
             .arg(schema()));
    // Dropped in blocks: one transaction dropping them all runs out of lock slots.
    const auto dropTables = qScopeGuard([&] {
        for (int from = 1; from <= kTables; from += 1000)
            exec(u("DO $$ BEGIN FOR i IN %1..%2 LOOP "
                   "EXECUTE format('DROP TABLE %3.%I', 't' || lpad(i::text, 5, '0')); END LOOP; END $$")
                     .arg(from)
                     .arg(from + 999)
                     .arg(schema()));
    });
    Browser b(testdb::params().database, schema());
    b.Tree.GetSchemaInfo = [&](QStringList &l) { l = {schema()}; };
    b.Tree.ShowTree();
    b.Window.show();
    struct TContent {
        QStringList Columns;
        QList<QStringList> Rows;
    };
    auto content = [&] {
        TContent c;
        for (int col = 0; col < b.Model().columnCount(); ++col)
            c.Columns << b.Model().headerData(col, Qt::Horizontal).toString();
        for (int r = 0; r < b.Model().rowCount(); ++r) {
            QStringList row{b.Model().Row(r).Caption, QString::number(b.Model().Row(r).ImageIndex)};
            row << b.Model().Row(r).SubItems;
            c.Rows << row;
        }
        return c;
    };
    struct TWay {
        const char *Name;
        bool Progress;
        int PollMs;
    };
    const QList<TWay> ways = {{"progress, default looks", true, 10}, {"after every row", true, 0}, {"progress off", false, 10}};
    std::optional<TContent> first;
    for (const TWay &w : ways) {
        SCOPED_TRACE(w.Name);
        TkdOption::Global().Progress = w.Progress;
        b.List.SetPollInterval(w.PollMs);
        b.Show({schema(), u("TABLE")});
        const TContent c = content();
        ASSERT_EQ(c.Rows.size(), kTables);
        for (int r = 0; r < kTables; ++r) {
            ASSERT_EQ(c.Rows[r][0], u("t%1").arg(r + 1, 5, 10, QLatin1Char('0'))) << r;
            EXPECT_EQ(b.Model().SubItem(r, 0), schema()) << r;
        }
        const int commented = b.Find(u("t00007"));
        ASSERT_GE(commented, 0);
        EXPECT_TRUE(c.Rows[commented].contains(u("表 7")));
        if (!first) {
            first = c;
            continue;
        }
        EXPECT_EQ(c.Columns, first->Columns);
        for (int r = 0; r < kTables; ++r)
            ASSERT_EQ(c.Rows[r], first->Rows[r]) << r;
    }
}

// Tables whose names differ only by a blank, by case, by quotes or by a dot, or hold a TAB,
// a line end, a backslash or the text \N (which the rows' transport writes with escapes),
// each commented with its own name, and more besides (equal texts down a column are shared
// from row to row): each row's name, OID and comment are its table's exactly, byte for byte,
// however the fill is cut into additions.
TEST_F(SchemaBrowserTest, LookAlikeNamesKeepTheirOwnRowsInADetailList)
{
    const QStringList looks = {u("t"),   u("T"),    u("t "),   u(" t"),    u("\"t\""), u("t.x"),
                               u("ｔ"),  u("表"),   u("t\tx"), u("t\nx"), u("\\N"),  u("t\\")};
    QStringList names;
    for (int i = 0; i < 700; ++i)
        names << looks.at(i % looks.size()) + (i < int(looks.size()) ? QString() : QString::number(i / looks.size()));
    QString ddl;
    for (const QString &n : names) {
        const QString q = QuoteIdentifier(n, true);
        ddl += u("CREATE TABLE ") + schema() + u'.' + q + u(" (id int); COMMENT ON TABLE ") + schema() + u'.' + q
               + u(" IS ") + QuoteLiteral(n) + u("; ");
    }
    exec(ddl);
    // What the catalog holds: name → OID (pairs apart by U+0001, name and OID by U+0002).
    QHash<QString, QString> oids;
    const QString pairs = scalar(u("SELECT string_agg(relname || chr(2) || oid::text, chr(1)) FROM pg_class "
                                   "WHERE relkind = 'r' AND relnamespace = ")
                                 + QuoteLiteral(schema()) + u("::regnamespace"));
    for (const QString &pair : pairs.split(QChar(1)))
        oids.insert(pair.section(QChar(2), 0, 0), pair.section(QChar(2), 1));
    ASSERT_EQ(oids.size(), names.size());
    Browser b(testdb::params().database, schema());
    b.Tree.GetSchemaInfo = [&](QStringList &l) { l = {schema()}; };
    b.Tree.ShowTree();
    b.Window.show();
    struct TWay {
        const char *Name;
        bool Progress;
        int PollMs;
    };
    for (const TWay &w : {TWay{"progress, default looks", true, 10}, TWay{"after every row", true, 0}, TWay{"progress off", false, 10}}) {
        SCOPED_TRACE(w.Name);
        TkdOption::Global().Progress = w.Progress;
        b.List.SetPollInterval(w.PollMs);
        b.Show({schema(), u("TABLE")});
        ASSERT_EQ(b.Model().rowCount(), names.size());
        QSet<QString> seen;
        for (int r = 0; r < b.Model().rowCount(); ++r) {
            const TObjListRow &row = b.Model().Row(r);
            ASSERT_TRUE(oids.contains(row.Caption)) << r << " [" << row.Caption.toStdString() << "]";
            seen.insert(row.Caption);
            EXPECT_EQ(row.SubItems.value(0), schema()) << r;
            EXPECT_EQ(row.SubItems.value(2), oids.value(row.Caption)) << row.Caption.toStdString();
            EXPECT_EQ(row.SubItems.value(10), row.Caption) << row.Caption.toStdString();
        }
        EXPECT_EQ(seen.size(), names.size());
    }
}

// A database whose name holds a quote lists its tables and indexes with their tablespace.
TEST(ObjectListDatabaseName, QuoteInDatabaseName)
{
    ResetOptionsToDefaults();
    TkdOption::Global().TreeData = true;
    const QString name = testdb::uniqueName(u("o'q"));
    testdb::ConnPtr admin = testdb::connect();
    testdb::exec(admin.get(), u("CREATE DATABASE \"") + name + u("\" TEMPLATE template0"));
    {
        testdb::ConnPtr pg = testdb::connect(name);
        testdb::exec(pg.get(), u("CREATE TABLE public.t (id int PRIMARY KEY)"));
        Browser b(name, u("public"));
        b.Tree.ShowTree();
        EXPECT_EQ(b.Tree.lstTree->topLevelItem(0)->text(0), name);
        for (const char *type : {"TABLE", "INDEX"}) {
            b.Show({u("public"), u(type)});
            ASSERT_EQ(b.Model().rowCount(), 1) << type;
            EXPECT_EQ(b.Model().SubItem(0, 3), u("pg_default"));
        }
    }
    testdb::exec(admin.get(), u("DROP DATABASE \"") + name + u("\" WITH (FORCE)"));
}

} // namespace

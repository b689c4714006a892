// The performance statistics window on the sandbox server, opened as the user opens it (the
// main window's 管理 command and tool button, the connection window's tree command): one
// window per connection, the database items paired with their values by name on this
// server's view, descriptions and marks, the object tabs' captions, alignment and search
// (OID digits, case, wildcards, blanks, Japanese and long names), the search emptied on a
// tab change, the window closing with its connection, Esc while a tab's read waits for the
// server; snapshots saved, shown by line or by name, counted, turned into increments and
// deleted through the history dialog.
#include "analysis/fperform.h"
#include "analysis/slow_read.h"
#include "analysis/stat_snapshot.h"
#include "analysis/statement_fixture.h"
#include "app/fstatlist.h"
#include "controls/kdcomctrls.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kdreg.h"
#include "core/kdsub_text.h"
#include "core/kddialogsupport.h"
#include "platform/workbook_fixture.h"
#include "support/modal.h"
#include "support/xlsxcheck.h"
#include "support/qstring_printer.h"
#include "support/testdb_program.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolBar>

namespace {

// Saves the window's picture as <name>.png in VANTOR_SHOTS (when set).
void Shot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("VANTOR_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QWidget *frame = window->parentWidget() ? window->parentWidget() : window;
    frame->grab().toImage().save(folder + '/' + name + ".png");
}

class PerformTest : public testdb::ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        // The window's stored history count and increments of an earlier test are gone.
        TkdRegistry(HKEY_CURRENT_USER).DeleteKey("\\Software\\Tarnwell\\ZUMAQ\\GUI\\PERFORM");
        const QString s = QuoteIdentifier(schema(), true);
        exec("CREATE TABLE " + s + ".\"Emp\" (id int PRIMARY KEY, name text)");
        exec("CREATE TABLE " + s + ".\"売上明細\" (id int)");
        exec("CREATE TABLE " + s + ".a_b (id int)");
        exec("CREATE TABLE " + s + ".axb (id int)");
        exec("CREATE TABLE " + s + ".\"" + LongName() + "\" (id int)");
        exec("CREATE INDEX \"Ix_EmpName\" ON " + s + ".\"Emp\" (name)");
    }
    // A table name of 63 bytes (the server's limit): 21 three-byte characters.
    static QString LongName() { return QString(21, QChar(0x8868)); }

    TfrmPerform *Open()
    {
        EXPECT_TRUE(Command("actAdminPerform"));
        return Child<TfrmPerform>();
    }
    static QTreeWidgetItem *Item(QTreeWidget *list, int column, const QString &text)
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(column) == text)
                return list->topLevelItem(i);
        return nullptr;
    }
    // The table names (column 2) of the rows of the test's schema (column 1), sorted.
    QStringList OwnTables(QTreeWidget *list, int nameColumn = 2)
    {
        QStringList names;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(1) == schema())
                names << list->topLevelItem(i)->text(nameColumn);
        names.sort();
        return names;
    }
    // The index names (column 4) of the rows of the test's schema (column 2) of an index tab.
    QStringList OwnTablesOfIndexes(QTreeWidget *list)
    {
        QStringList names;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(2) == schema())
                names << list->topLevelItem(i)->text(4);
        names.sort();
        return names;
    }
    static QStringList Headings(QTreeWidget *list)
    {
        QStringList h;
        for (int c = 0; c < list->columnCount(); ++c)
            h << list->headerItem()->text(c);
        return h;
    }
    void Search(TfrmPerform *w, const QString &text)
    {
        w->txtFind->setText(text);
        w->txtFind->setFocus();
        QTest::keyClick(w->txtFind, Qt::Key_Return);
        Flush();
    }
    QString DbValue(const QString &item)
    {
        return scalar("SELECT " + QuoteIdentifier(item, true) + "::text FROM pg_stat_database WHERE datname = current_database()");
    }
};

TEST_F(PerformTest, OpensFromEveryEntryPointOncePerConnectionAndClosesWithIt)
{
    QAction *admin = Action("actAdminPerform");
    ASSERT_NE(admin, nullptr);
    EXPECT_EQ(admin->text(), "パフォーマンス情報(&Q)");
    ASSERT_NE(ToolButton(admin), nullptr) << "the 管理 tool bar carries the command";
    ToolButton(admin)->click();
    Flush();
    TfrmPerform *w = Child<TfrmPerform>();
    ASSERT_NE(w, nullptr) << Boxes.join('\n').toStdString();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    EXPECT_EQ(w->windowTitle(), "パフォーマンス情報 - " + Conn->Identity());
    EXPECT_EQ(w->pagStat->currentIndex(), 0);
    EXPECT_GT(w->lstDbStat->topLevelItemCount(), 0);

    // The menu command and the connection window's tree command raise the same window.
    EXPECT_TRUE(Command("actAdminPerform"));
    QAction *tree = Conn->Action(QStringLiteral("actPerform"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->text(), "パフォーマンス情報(&Q)");
    tree->trigger();
    Flush();
    int count = 0;
    for (QWidget *c : Main->ChildWindows())
        count += qobject_cast<TfrmPerform *>(c) ? 1 : 0;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ActiveWindow(), w);

    QPointer<TfrmPerform> alive(w);
    if (auto *sub = qobject_cast<QMdiSubWindow *>(Conn->parentWidget()))
        sub->close();
    else
        Conn->close();
    Flush();
    EXPECT_FALSE(alive) << "the window closes with its connection";
}

// The connection lost under the window: 最新 on each tab says so once, the window stays
// with its commands usable, and nothing else is asked.
TEST_F(PerformTest, ALostConnectionIsReportedOnceOnEveryTab)
{
    TfrmPerform *w = Open();
    ASSERT_NE(w, nullptr);
    exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(Conn->GetMySID()));
    for (int tab = 0; tab < w->pagStat->count(); ++tab) {
        SCOPED_TRACE(tab);
        w->pagStat->setCurrentIndex(tab);
        Flush();
        Boxes.clear();
        w->actRefresh->trigger();
        Flush();
        ASSERT_EQ(Boxes.size(), 1) << Boxes.join('\n').toStdString();
        EXPECT_EQ(Child<TfrmPerform>(), w) << "the window stays";
        EXPECT_TRUE(w->actRefresh->isEnabled());
    }
}

TEST_F(PerformTest, DatabaseItemsPairedByNameWithDescriptionsAndMarks)
{
    TfrmPerform *w = Open();
    ASSERT_NE(w, nullptr);
    QTreeWidget *list = w->lstDbStat;
    EXPECT_EQ(Headings(list), (QStringList{"No.", "項目名", "現在値"})) << "no snapshots yet";
    // One row per column of this server's view, in attribute order.
    const QStringList attributes = scalar("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute "
                                          "WHERE attrelid = 'pg_catalog.pg_stat_database'::regclass AND attnum > 0")
                                       .split(',');
    ASSERT_EQ(list->topLevelItemCount(), attributes.size());
    for (int i = 0; i < attributes.size(); ++i) {
        QTreeWidgetItem *row = list->topLevelItem(i);
        EXPECT_EQ(row->text(0), QString::asprintf("%3d", i + 1));
        EXPECT_EQ(row->text(1), attributes.at(i));
        // The 19 described items carry the mark; the others (checksum_failures …) none.
        const bool described = DbItemNames().contains(attributes.at(i));
        EXPECT_EQ(!row->icon(0).isNull(), described) << attributes.at(i).toStdString();
    }
    // Values under their own names: those that do not move while the test runs.
    for (const QString &item : QStringList{"datid", "datname", "checksum_failures", "conflicts", "deadlocks", "stats_reset"}) {
        QTreeWidgetItem *row = Item(list, 1, item);
        ASSERT_NE(row, nullptr) << item.toStdString();
        QString expected = DbValue(item);
        if (item == u"stats_reset")
            expected = scalar("SELECT COALESCE(TO_CHAR(stats_reset, 'yyyy/mm/dd hh24:mi:ss'), '') FROM pg_stat_database "
                              "WHERE datname = current_database()");
        EXPECT_EQ(row->text(2), expected) << item.toStdString();
    }
    EXPECT_EQ(Item(list, 1, "datname")->text(2), testdb::params().database);
    EXPECT_GE(Item(list, 1, "numbackends")->text(2).toInt(), 1);
    EXPECT_EQ(list->headerItem()->textAlignment(2) & Qt::AlignRight, Qt::AlignRight);

    // The selected item's description below the list; an item without one shows nothing.
    auto select = [&](const QString &item) {
        QTreeWidgetItem *row = Item(list, 1, item);
        list->setCurrentItem(row);
        row->setSelected(true);
        Flush();
    };
    select("blks_hit");
    EXPECT_EQ(w->txtHint->text(), DbItemDescription("blks_hit"));
    EXPECT_EQ(DbItemDescription("blks_hit").count("\r\n"), 4);
    EXPECT_TRUE(w->txtHint->isReadOnly());
    select("checksum_failures");
    EXPECT_TRUE(w->txtHint->text().isEmpty());
    select("numbackends");
    EXPECT_TRUE(w->txtHint->text().endsWith("\r\n 他の列はすべて、最後にリセットされてから累積された値を返します。"));

    // No search and no history on other tabs than this one.
    EXPECT_FALSE(w->pnlFind->isVisible());
    EXPECT_TRUE(w->txtLogCount->isVisible());
    EXPECT_TRUE(w->chkInc->isVisible());
    EXPECT_TRUE(w->actLog->isEnabled());
    Shot(w, "perform-database");
}

TEST_F(PerformTest, ObjectTabsCaptionsAlignmentAndSearch)
{
    TfrmPerform *w = Open();
    ASSERT_NE(w, nullptr);
    w->pagStat->setCurrentIndex(2); // table access
    Flush();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    QTreeWidget *list = w->lstTblAcStat;
    EXPECT_TRUE(w->pnlFind->isVisible());
    EXPECT_FALSE(w->txtLogCount->isVisible());
    EXPECT_FALSE(w->chkInc->isVisible());
    EXPECT_FALSE(w->actLog->isEnabled());
    const QStringList h = Headings(list);
    ASSERT_GE(h.size(), 20);
    EXPECT_EQ(h.mid(0, 4), (QStringList{"ﾃｰﾌﾞﾙOID", "ｽｷｰﾏ名", "ﾃｰﾌﾞﾙ名", "seq_scan"}));
    // Every column of this server's view, under its own name.
    EXPECT_EQ(h.size(), scalar("SELECT count(*) FROM pg_attribute WHERE attrelid = 'pg_catalog.pg_stat_user_tables'::regclass AND attnum > 0").toInt());
    EXPECT_EQ(list->headerItem()->textAlignment(0) & Qt::AlignRight, Qt::AlignRight) << "OIDs sort as numbers";
    EXPECT_EQ(list->headerItem()->textAlignment(2) & Qt::AlignRight, 0);
    EXPECT_EQ(list->headerItem()->textAlignment(3) & Qt::AlignRight, Qt::AlignRight);
    const QStringList all = {"Emp", LongName(), "a_b", "axb", "売上明細"};
    QStringList sorted = all;
    sorted.sort();
    EXPECT_EQ(OwnTables(list), sorted);
    // Values under their own columns: n_live_tup of a new table is 0; last_analyze a date.
    exec("ANALYZE " + QuoteIdentifier(schema(), true) + ".\"Emp\"");
    // The server publishes the statistics of a session a moment later.
    ASSERT_TRUE(WaitFor([&] {
        return scalar("SELECT last_analyze IS NOT NULL FROM pg_stat_user_tables WHERE relid = ("
                      + QuoteLiteral(QuoteIdentifier(schema(), true) + ".\"Emp\"") + ")::regclass") == "t";
    }, 10000));
    w->actRefresh->trigger();
    Flush();
    const int lastAnalyze = h.indexOf("last_analyze");
    ASSERT_GE(lastAnalyze, 0);
    QTreeWidgetItem *emp = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(1) == schema() && list->topLevelItem(i)->text(2) == "Emp")
            emp = list->topLevelItem(i);
    ASSERT_NE(emp, nullptr);
    EXPECT_TRUE(QRegularExpression("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(emp->text(lastAnalyze)).hasMatch())
        << emp->text(lastAnalyze).toStdString();
    EXPECT_EQ(list->headerItem()->textAlignment(lastAnalyze) & Qt::AlignRight, 0) << "dates sort as text";
    EXPECT_EQ(emp->text(h.indexOf("n_live_tup")), "0");
    Search(w, schema());
    Shot(w, "perform-table-access");

    struct Case {
        QString text;
        QStringList own; // the test schema's tables found
    };
    const QString oid = scalar("SELECT oid FROM pg_class WHERE oid = (" + QuoteLiteral(QuoteIdentifier(schema(), true) + ".\"Emp\"")
                               + ")::regclass");
    const QList<Case> cases = {
        {"emp", {"Emp"}},                         // names without regard to case
        {"EMP", {"Emp"}},
        {"a_b", {"a_b", "axb"}},                  // "_" is a wildcard
        {"e%p", {"Emp"}},                         // so is "%"
        {"売上", {"売上明細"}},
        {LongName(), {LongName()}},
        {"   ", sorted},                          // blanks only: no condition
        {oid, {"Emp"}},                           // the OID's digits
        {schema(), sorted},                       // the schema name
    };
    for (const Case &c : cases) {
        Search(w, c.text);
        EXPECT_TRUE(Boxes.isEmpty()) << c.text.toStdString() << Boxes.join('\n').toStdString();
        QStringList expected = c.own;
        expected.sort();
        EXPECT_EQ(OwnTables(list), expected) << c.text.toStdString();
    }
    // A search that finds nothing; a search of another schema leaves this schema's out.
    Search(w, "no_such_table_anywhere");
    EXPECT_EQ(list->topLevelItemCount(), 0);

    // Changing the tab empties the search before the new tab loads.
    Search(w, "emp");
    w->pagStat->setCurrentIndex(4); // index access
    Flush();
    EXPECT_TRUE(w->txtFind->text().isEmpty());
    const QStringList ih = Headings(w->lstIdxAcStat);
    EXPECT_EQ(ih.mid(0, 5), (QStringList{"ﾃｰﾌﾞﾙOID", "ｲﾝﾃﾞｯｸｽOID", "ｽｷｰﾏ名", "ﾃｰﾌﾞﾙ名", "ｲﾝﾃﾞｯｸｽ名"}));
    EXPECT_EQ(w->lstIdxAcStat->headerItem()->textAlignment(1) & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(w->lstIdxAcStat->headerItem()->textAlignment(2) & Qt::AlignRight, 0);
    EXPECT_EQ(w->lstIdxAcStat->headerItem()->textAlignment(4) & Qt::AlignRight, 0);
    EXPECT_EQ(w->lstIdxAcStat->headerItem()->textAlignment(5) & Qt::AlignRight, Qt::AlignRight);
    Search(w, "ix_empname");
    Shot(w, "perform-index-access");
    EXPECT_EQ(OwnTablesOfIndexes(w->lstIdxAcStat), (QStringList{"Ix_EmpName"}));
    for (int t : {1, 3}) {
        w->pagStat->setCurrentIndex(t);
        Flush();
        Search(w, schema());
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
        EXPECT_GT(w->List(TStatTab(t))->topLevelItemCount(), 0) << t;
    }
}

// ---------------------------------------------------------------------------------------------
// Esc while a tab's read waits for the server (the program alone in a fresh database, each
// statement its own block, so the lock below is granted and hinders no other test)

class PerformSlowReadTest : public stattest::StatementTest
{
protected:
    bool WithView() const override { return false; }
    void BeforeLogon() override
    {
        StatementTest::BeforeLogon();
        if (HasFatalFailure())
            return;
        Db("CREATE TABLE public.slow_t (id int PRIMARY KEY)");
    }
};

// Esc while the tab's statement waits for a lock: the read ends at once and quietly with an
// empty list, no block stays open, and once the server answers again the tab reads as
// before. Both waits of a tab's load: its columns (the catalog) and its values (the view).
TEST_F(PerformSlowReadTest, EscWhileATabWaitsForTheServerEndsTheReadQuietly)
{
    EXPECT_TRUE(Command("actAdminPerform"));
    TfrmPerform *w = Child<TfrmPerform>();
    ASSERT_NE(w, nullptr);
    struct TCase {
        int tab;
        int nameColumn;
        QString name;
        QString lockedTable;
    };
    // Esc goes once any statement of the window's session waits for the lock, not only the
    // one the case aims at: a locked catalog holds up whichever statement first has to read
    // it (a session reads pg_index again for every relation whose cached entry it had to
    // drop), so the column read may wait in the first case too (once in a full suite under
    // load). Either wait must end at Esc.
    const TCase cases[] = {
        // pg_index lies behind the table views, not behind the column read.
        {2, 2, "slow_t", "pg_catalog.pg_index"},
        {4, 4, "slow_t_pkey", "pg_catalog.pg_attribute"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.lockedTable.toStdString());
        w->pagStat->setCurrentIndex(0);
        Flush();
        TkdListView *list = w->List(TStatTab(c.tab));
        stattest::TSlowRead slow(FDatabase, c.lockedTable);
        ASSERT_TRUE(slow.Held());
        Boxes.clear();
        // As a click on the tab: the tab reads at once.
        ASSERT_TRUE(slow.ExpectEscEndsTheRead(list, QString(), [&] { w->pagStat->setCurrentIndex(c.tab); }));
        Flush();
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
        EXPECT_EQ(list->topLevelItemCount(), 0);
        EXPECT_NE(list->headerItem()->text(0), "1") << "no caption of the list's own";
        Shot(w, "perform-esc-" + QString::number(c.tab));
        slow.Release();

        // The window goes on: the refresh reads the tab.
        w->actRefresh->trigger();
        Flush();
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
        EXPECT_EQ(list->findItems(c.name, Qt::MatchExactly, c.nameColumn).size(), 1);
        Shot(w, "perform-after-esc-" + QString::number(c.tab));
    }
}

// ---------------------------------------------------------------------------------------------
// Snapshots (the data folder lies in the test program's own temporary home)

class PerformSnapshotTest : public PerformTest
{
protected:
    void SetUp() override
    {
        QDir(SnapshotFolder()).removeRecursively();
        PerformTest::SetUp();
    }
    void TearDown() override
    {
        PerformTest::TearDown();
        QDir(SnapshotFolder()).removeRecursively();
    }
    QString Database() const { return testdb::params().database; }
    // A snapshot file of the test database taken at `stamp` ("yyyymmddHHnn").
    QString Fake(const QString &stamp, const QList<TSnapshotLine> &lines)
    {
        QDir().mkpath(SnapshotFolder());
        const QString path = SnapshotFolder() + SnapshotPrefix(Database()) + stamp + ".log";
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SnapshotBytes(lines));
        return path;
    }
    static QStringList LogHeadings(QTreeWidget *list) { return Headings(list).mid(3); }
    QString Cell(TfrmPerform *w, const QString &item, int column)
    {
        QTreeWidgetItem *row = Item(w->lstDbStat, 1, item);
        return row ? row->text(column) : QStringLiteral("<no row>");
    }
    void Refresh(TfrmPerform *w)
    {
        w->actRefresh->trigger();
        Flush();
    }
};

TEST_F(PerformSnapshotTest, SaveWritesAbsoluteValuesInItemOrderAndShowsThem)
{
    TfrmPerform *w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->popLog->actions().contains(w->actSave));
    EXPECT_TRUE(w->popLog->actions().contains(w->actDelete));
    // No: nothing is written.
    Answers = {IDNO};
    w->actSave->trigger();
    Flush();
    EXPECT_EQ(Boxes, QStringList{"現在のデータベース統計を保存しますか？"});
    ASSERT_FALSE(Requests.empty());
    EXPECT_EQ(Requests.back().flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1);
    EXPECT_TRUE(w->SnapshotFiles().isEmpty());

    // With increments shown and the list sorted by value, the file still holds the absolute
    // values in the order of the view's columns.
    w->chkInc->setChecked(true);
    Flush();
    w->lstDbStat->ColumnClick(1);
    Boxes.clear();
    Answers = {IDYES, IDOK};
    w->actSave->trigger();
    Flush();
    EXPECT_EQ(Boxes, (QStringList{"現在のデータベース統計を保存しますか？", "保存が完了しました。"}));
    EXPECT_TRUE(w->chkInc->isChecked()) << "restored after the save";
    QStringList names = w->SnapshotFiles();
    ASSERT_EQ(names.size(), 1);
    const QByteArray bytes = [&] {
        QFile f(SnapshotFolder() + names.first());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    QList<TSnapshotLine> lines = ParseSnapshot(bytes);
    // After the items, the server and the database the snapshot is of.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.mid(lines.size() - 2), SnapshotOwnerLines(w->SnapshotOwner()));
    const std::optional<TSnapshotOwner> owner = TakeSnapshotOwner(lines);
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(owner->Database, Database());
    EXPECT_EQ(owner->Server, testdb::params().host + ":" + testdb::params().port);
    const QStringList attributes = scalar("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute "
                                          "WHERE attrelid = 'pg_catalog.pg_stat_database'::regclass AND attnum > 0")
                                       .split(',');
    ASSERT_EQ(lines.size(), attributes.size());
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines.at(i).first, attributes.at(i));
    EXPECT_EQ(lines.at(attributes.indexOf("datname")).second, Database());
    EXPECT_EQ(lines.at(attributes.indexOf("datid")).second, DbValue("datid"));
    EXPECT_EQ(LogHeadings(w->lstDbStat), QStringList{FileNameToDate(names.first(), Database())});

    // A second save: a second column; within the same minute the name has the counter.
    Answers = {IDYES, IDOK};
    w->actSave->trigger();
    Flush();
    names = w->SnapshotFiles();
    ASSERT_EQ(names.size(), 2);
    if (names.at(0).left(names.at(0).size() - 4) == names.at(1).left(names.at(0).size() - 4)) {
        EXPECT_EQ(names.at(1), names.at(0).left(names.at(0).size() - 4) + "01.log");
    }
    EXPECT_EQ(LogHeadings(w->lstDbStat),
              (QStringList{FileNameToDate(names.at(1), Database()), FileNameToDate(names.at(0), Database())}));
    // Increments: the newer snapshot less the older; the oldest absolute; names count 0.
    EXPECT_EQ(Cell(w, "datname", 3), "0");
    EXPECT_EQ(Cell(w, "datname", 4), Database());
    EXPECT_EQ(Cell(w, "datid", 2), "0");
}

TEST_F(PerformSnapshotTest, HistoryCountFillByLineOrNameAndForeignFiles)
{
    // A stored count of 0 reads as 1.
    {
        TkdRegistry reg(HKEY_CURRENT_USER);
        ASSERT_FALSE(reg.KeyExists("\\Software\\Tarnwell\\ZUMAQ\\GUI\\PERFORM"));
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tarnwell\\ZUMAQ\\GUI\\PERFORM", true));
        reg.WriteInteger("LogCount", 0);
        reg.CloseKey();
    }
    const QString db = Database();
    Fake("202612010900", {{"datid", "1"}});
    Fake("202612020900", {{"datid", "2"}});
    Fake("202612030900", {{"datid", "3"}});
    // Read by name: fewer lines than rows, in another order, with an item this server lacks.
    Fake("202612040900", {{"xact_commit", "77"}, {"no_such_item", "5"}, {"datid", "4"}});
    // Read by line: as many lines as rows, whatever their keys.
    QList<TSnapshotLine> byLine;
    const int items = scalar("SELECT count(*) FROM pg_attribute WHERE attrelid = 'pg_catalog.pg_stat_database'::regclass AND attnum > 0").toInt();
    for (int i = 0; i < items; ++i)
        byLine << TSnapshotLine("k" + QString::number(i), "v" + QString::number(i));
    Fake("202612050900", byLine);
    // Not this database's: a database whose name extends this one's, and a stray file.
    QFile::copy(SnapshotFolder() + SnapshotPrefix(db) + "202612050900.log", SnapshotFolder() + SnapshotPrefix(db + "x") + "202612060900.log");
    QFile::copy(SnapshotFolder() + SnapshotPrefix(db) + "202612050900.log", SnapshotFolder() + SnapshotPrefix(db) + "backup.log");
    // Unreadable: a link to nothing, still a column under its date.
    QFile::link(SnapshotFolder() + "gone.log", SnapshotFolder() + SnapshotPrefix(db) + "202611300900.log");

    TfrmPerform *w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->txtLogCount->text(), "1");
    EXPECT_EQ(LogHeadings(w->lstDbStat), QStringList{"26/12/05 09:00"});
    EXPECT_EQ(Cell(w, "datid", 3), "v0");
    EXPECT_EQ(Cell(w, "datname", 3), "v1");

    w->txtLogCount->setText("3");
    Refresh(w);
    EXPECT_EQ(LogHeadings(w->lstDbStat), (QStringList{"26/12/05 09:00", "26/12/04 09:00", "26/12/03 09:00"}));
    EXPECT_EQ(w->lstDbStat->columnWidth(4), w->lstDbStat->columnWidth(2));
    EXPECT_EQ(w->lstDbStat->headerItem()->textAlignment(4) & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(Cell(w, "datid", 4), "4");
    EXPECT_EQ(Cell(w, "xact_commit", 4), "77");
    EXPECT_EQ(Cell(w, "datname", 4), "") << "an item the file lacks stays empty";
    EXPECT_EQ(Cell(w, "datid", 5), "3");

    w->txtLogCount->setText("10");
    Refresh(w);
    EXPECT_EQ(LogHeadings(w->lstDbStat).size(), 6) << "five of this database and the unreadable one";
    EXPECT_EQ(LogHeadings(w->lstDbStat).last(), "26/11/30 09:00");
    EXPECT_EQ(Cell(w, "datid", 8), "");

    w->txtLogCount->setText("0");
    Refresh(w);
    EXPECT_TRUE(LogHeadings(w->lstDbStat).isEmpty());
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    w->txtLogCount->setText("2");
    w->CloseWindow();
    Flush();
    TkdRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Tarnwell\\ZUMAQ\\GUI\\PERFORM"));
    EXPECT_EQ(reg.ReadInteger("LogCount"), 2);
    EXPECT_FALSE(reg.ReadBool("Inc"));
}

TEST_F(PerformSnapshotTest, IncrementsOfCountersDecimalsNamesAndResets)
{
    const QString db = Database();
    Fake("202612010900", {{"datname", db}, {"conflicts", "5"}, {"blk_read_time", "10.25"}, {"deadlocks", "1"}, {"stats_reset", "2026/12/01 08:00:00"}});
    Fake("202612020900", {{"datname", db}, {"conflicts", "3"}, {"blk_read_time", "12.5"}, {"deadlocks", "1"}, {"stats_reset", "2026/12/02 08:00:00"}});
    TfrmPerform *w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Cell(w, "conflicts", 3), "3");
    w->chkInc->click();
    Flush();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    struct Case {
        QString item, current, newest, oldest;
    };
    const QList<Case> cases = {
        {"conflicts", IncrementText(DbValue("conflicts"), "3"), "-2", "5"}, // reset between: negative
        {"blk_read_time", IncrementText(DbValue("blk_read_time"), "12.5"), "2.25", "10.25"},
        {"deadlocks", IncrementText(DbValue("deadlocks"), "1"), "0", "1"},
        {"datname", "0", "0", db},
        {"stats_reset", "0", "0", "2026/12/01 08:00:00"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Cell(w, c.item, 2), c.current) << c.item.toStdString();
        EXPECT_EQ(Cell(w, c.item, 3), c.newest) << c.item.toStdString();
        EXPECT_EQ(Cell(w, c.item, 4), c.oldest) << c.item.toStdString();
    }
    w->resize(900, 600);
    Flush();
    Shot(w, "perform-increments");
    w->chkInc->click();
    Flush();
    EXPECT_EQ(Cell(w, "conflicts", 3), "3") << "absolute values again";
    EXPECT_EQ(Cell(w, "datname", 2), db);
}

TEST_F(PerformSnapshotTest, DeletionListsEverySnapshotAndRemovesTheTickedOnes)
{
    Fake("202612010900", {{"datid", "1"}});
    Fake("202612020900", {{"datid", "2"}});
    const QString newest = Fake("202612030900", {{"datid", "3"}});
    TfrmPerform *w = Open();
    ASSERT_NE(w, nullptr);
    w->txtLogCount->setText("2");
    Refresh(w);
    EXPECT_EQ(LogHeadings(w->lstDbStat), (QStringList{"26/12/03 09:00", "26/12/02 09:00"}));

    // Closing the dialog deletes nothing.
    QStringList listed;
    OnModalDialog<TfrmStatList>([&](TfrmStatList *d) {
        for (int i = 0; i < d->lstLog->count(); ++i)
            listed << d->lstLog->item(i)->text();
        d->lstLog->item(0)->setCheckState(Qt::Checked);
        d->btnExit->click();
    });
    w->actDelete->trigger();
    Flush();
    EXPECT_EQ(listed, (QStringList{"26/12/01 09:00", "26/12/02 09:00", "26/12/03 09:00"})) << "every snapshot, not only those shown";
    EXPECT_EQ(w->SnapshotFiles().size(), 3);

    OnModalDialog<TfrmStatList>([](TfrmStatList *d) {
        d->lstLog->item(2)->setCheckState(Qt::Checked);
        d->btnDelete->click();
    });
    w->actDelete->trigger();
    Flush();
    EXPECT_FALSE(QFile::exists(newest));
    EXPECT_EQ(w->SnapshotFiles().size(), 2);
    EXPECT_EQ(LogHeadings(w->lstDbStat), (QStringList{"26/12/02 09:00", "26/12/01 09:00"})) << "the next older moves up";
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

// Two databases of one server whose snapshot files the file name cannot tell apart: one
// whose name is the other's with "12" behind it (its file reads as the other's with a
// counter), and two whose names clean to one file-safe name ("/" and ":" are dropped). Each
// window saves, shows and deletes only its own database's snapshots; a file of an earlier
// version (no owner in it) that either could have written shows under neither and stays.
TEST_F(PerformSnapshotTest, EachDatabaseShowsAndDeletesOnlyItsOwnSnapshots)
{
    const QString base = testdb::uniqueName("snap");
    struct Case {
        QString first, second;
    };
    const QList<Case> cases = {{base + "112", base + "1"}, {base + "a:b", base + "ab"}};
    QStringList made;
    struct Drop {
        QStringList &Names;
        ~Drop()
        {
            for (const QString &n : Names)
                testdb::exec(testdb::connect().get(), "DROP DATABASE IF EXISTS " + QuoteIdentifier(n, true) + " WITH (FORCE)");
        }
    } drop{made};
    auto logOn = [&](const QString &Database) -> TfrmPerform * {
        testdb::exec(testdb::connect().get(), "CREATE DATABASE " + QuoteIdentifier(Database, true) + " TEMPLATE template0");
        made << Database;
        const int before = int(Main->Connections().size());
        RunWithLogonDialog([this] { ASSERT_TRUE(Command("actDBLogon")); }, [&](TfrmLogon *d) {
            const testdb::Params &p = testdb::params();
            d->txtHost->setText(p.host);
            d->txtPort->setText(p.port);
            d->txtDatabase->setText(Database);
            d->txtSchema->setText("public");
            d->txtUserID->setText(p.user);
            d->txtPassword->setText(p.password);
        });
        if (Main->Connections().size() != before + 1)
            return nullptr;
        auto *conn = dynamic_cast<TfrmObject *>(Main->Connections().last());
        EXPECT_TRUE(Command("actAdminPerform"));
        for (TfrmPerform *w : Children<TfrmPerform>())
            if (w->OwnerForm() == conn)
                return w;
        return nullptr;
    };
    auto save = [&](TfrmPerform *w) {
        Boxes.clear();
        Answers = {IDYES, IDOK};
        w->actSave->trigger();
        Flush();
        EXPECT_EQ(Boxes, (QStringList{"現在のデータベース統計を保存しますか？", "保存が完了しました。"}));
    };
    auto listedForDeletion = [&](TfrmPerform *w) {
        QStringList listed;
        OnModalDialog<TfrmStatList>([&](TfrmStatList *d) {
            for (int i = 0; i < d->lstLog->count(); ++i)
                listed << d->lstLog->item(i)->text();
            d->btnExit->click();
        });
        w->actDelete->trigger();
        Flush();
        return listed;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.first + " / " + c.second).toStdString());
        QDir(SnapshotFolder()).removeRecursively();
        TfrmPerform *first = logOn(c.first);
        ASSERT_NE(first, nullptr) << Boxes.join('|').toStdString();
        save(first);
        ASSERT_EQ(LogHeadings(first->lstDbStat).size(), 1);
        // An earlier version's file whose name either database could have written.
        const QString stamp = "202612010900";
        const QString old = SafeFileName(c.first) == SafeFileName(c.second) ? SnapshotFolder() + SnapshotPrefix(c.first) + stamp + ".log"
                                                                          : QString();
        if (!old.isEmpty()) {
            QFile f(old);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("datid\t1\r\n");
        }

        TfrmPerform *second = logOn(c.second);
        ASSERT_NE(second, nullptr) << Boxes.join('|').toStdString();
        EXPECT_TRUE(LogHeadings(second->lstDbStat).isEmpty()) << "the other database's snapshot is no column here";
        EXPECT_TRUE(listedForDeletion(second).isEmpty()) << "nor offered for deletion";
        save(second);
        EXPECT_EQ(LogHeadings(second->lstDbStat).size(), 1);
        EXPECT_EQ(Cell(second, "datname", 3), c.second);
        Refresh(first);
        EXPECT_EQ(LogHeadings(first->lstDbStat).size(), 1);
        EXPECT_EQ(Cell(first, "datname", 3), c.first);

        // Deleting every snapshot the second window lists leaves the first's.
        OnModalDialog<TfrmStatList>([](TfrmStatList *d) {
            for (int i = 0; i < d->lstLog->count(); ++i)
                d->lstLog->item(i)->setCheckState(Qt::Checked);
            d->btnDelete->click();
        });
        second->actDelete->trigger();
        Flush();
        EXPECT_TRUE(second->SnapshotFiles().isEmpty());
        EXPECT_EQ(first->SnapshotFiles().size(), 1);
        Refresh(first);
        EXPECT_EQ(Cell(first, "datname", 3), c.first);
        if (!old.isEmpty())
            EXPECT_TRUE(QFile::exists(old)) << "a file either could have written stays";
        for (TfrmPerform *w : {first, second})
            w->CloseWindow();
        Flush();
    }
}

// A name is text in the workbook whatever it looks like (a table "007" is not the number 7,
// "'q" keeps its apostrophe, "=1" is no formula); a count is a number, the database tab's
// No. column included. Read back by the independent reader, cell by cell against the list.
TEST_F(PerformTest, NamesGoToTheWorkbookAsTextAndCountsAsNumbers)
{
    const QStringList names = {"007", "'q", "1.50", "-1", "+2", "=1", " 3"};
    const QString s = QuoteIdentifier(schema(), true);
    for (const QString &n : names)
        exec("CREATE TABLE " + s + "." + QuoteIdentifier(n, true) + " (id int)");
    QTemporaryDir dir;
    TkdOption::Global().ExcelDir = dir.path() + "/";
    TfrmPerform *w = Open();
    ASSERT_NE(w, nullptr);
    QString file;
    const TSaveFileHook old = SetSaveFileHook([&](const TSaveFileRequest &) -> std::optional<QString> { return file; });

    // The table tab: the schema and table names as text, the OID and the counts as numbers.
    w->pagStat->setCurrentIndex(2);
    Flush();
    Search(w, schema());
    QTreeWidget *list = w->lstTblAcStat;
    ASSERT_EQ(list->topLevelItemCount(), 5 + names.size());
    file = dir.filePath("tables.xlsx");
    Boxes.clear();
    w->actExcel->trigger();
    Flush();
    EXPECT_EQ(Boxes, QStringList{"ファイルに出力しました。"});
    QJsonObject sheet = wbtest::sheetOf(wbtest::dump(file), 0);
    QStringList written;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        QTreeWidgetItem *item = list->topLevelItem(r);
        for (int c = 0; c < list->columnCount(); ++c) {
            const QString ref = wb::columnName(c + 1) + QString::number(r + 2);
            const QJsonObject cell = wbtest::cellOf(sheet, ref);
            SCOPED_TRACE(ref.toStdString() + " " + item->text(c).toStdString());
            if (item->text(c).isEmpty())
                continue;
            if (list->headerItem()->textAlignment(c) & Qt::AlignRight) {
                EXPECT_EQ(cell.value("t").toString(), "n");
                EXPECT_EQ(cell.value("v").toDouble(), item->text(c).toDouble());
            } else {
                EXPECT_EQ(cell.value("t").toString(), "s");
                EXPECT_EQ(cell.value("v").toString(), item->text(c));
                EXPECT_FALSE(cell.value("quote").toBool());
            }
        }
        written << wbtest::cellOf(sheet, "C" + QString::number(r + 2)).value("v").toString();
    }
    for (const QString &n : names)
        EXPECT_TRUE(written.contains(n)) << n.toStdString();

    // The database tab: No. is a number, the item names text.
    w->pagStat->setCurrentIndex(0);
    Flush();
    file = dir.filePath("db.xlsx");
    w->actExcel->trigger();
    Flush();
    sheet = wbtest::sheetOf(wbtest::dump(file), 0);
    for (int r = 0; r < w->lstDbStat->topLevelItemCount(); ++r) {
        const QJsonObject no = wbtest::cellOf(sheet, "A" + QString::number(r + 2));
        EXPECT_EQ(no.value("t").toString(), "n") << r;
        EXPECT_EQ(no.value("v").toDouble(), w->lstDbStat->topLevelItem(r)->text(0).trimmed().toDouble()) << r;
        EXPECT_EQ(wbtest::cellOf(sheet, "B" + QString::number(r + 2)).value("v").toString(),
                  w->lstDbStat->topLevelItem(r)->text(1));
    }
    SetSaveFileHook(old);
}

TEST_F(PerformSnapshotTest, EveryTabToAWorkbookAsShown)
{
    QTemporaryDir dir;
    TkdOption::Global().ExcelDir = dir.path() + "/";
    const QString db = Database();
    Fake("202612010900", {{"datname", db}, {"conflicts", "5"}, {"blk_read_time", "10.25"}});
    Fake("202612020900", {{"datname", db}, {"conflicts", "3"}, {"blk_read_time", "12.5"}});
    TfrmPerform *w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->popOutput->actions().contains(w->actExcel));
    w->chkInc->click();
    Flush();
    QStringList proposed;
    std::optional<QString> answer;
    const TSaveFileHook old = SetSaveFileHook([&](const TSaveFileRequest &r) {
        proposed << QFileInfo(r.FileName).fileName();
        return answer;
    });

    // Cancel: nothing is written and nothing is said; each tab proposes its own stem.
    for (int t = 0; t < kStatTabCount; ++t) {
        w->pagStat->setCurrentIndex(t);
        Flush();
        w->actExcel->trigger();
        Flush();
    }
    EXPECT_EQ(proposed, (QStringList{"DBSTAT.xlsx", "TBLIOSTAT.xlsx", "TBLACSTAT.xlsx", "IDXIOSTAT.xlsx", "IDXACSTAT.xlsx"}));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // The database tab with its snapshot columns under their dates and the increments.
    w->pagStat->setCurrentIndex(0);
    Flush();
    answer = dir.filePath("db.xlsx");
    w->actExcel->trigger();
    Flush();
    EXPECT_EQ(Boxes, QStringList{"ファイルに出力しました。"});
    EXPECT_TRUE(xlsxcheck::problems(*answer).isEmpty()) << xlsxcheck::problems(*answer).join('\n').toStdString();
    QJsonObject sheet = wbtest::sheetOf(wbtest::dump(*answer), 0);
    auto cell = [&](const QString &ref) { return wbtest::cellOf(sheet, ref).value("v"); };
    EXPECT_EQ(cell("A1").toString(), "No.");
    EXPECT_EQ(cell("B1").toString(), "項目名");
    EXPECT_EQ(cell("C1").toString(), "現在値");
    EXPECT_EQ(cell("D1").toString(), "26/12/02 09:00");
    EXPECT_EQ(cell("E1").toString(), "26/12/01 09:00");
    EXPECT_EQ(sheet.value("maxCol").toInt(), 5) << "the descriptions are not written";
    EXPECT_EQ(sheet.value("maxRow").toInt(), w->lstDbStat->topLevelItemCount() + 1);
    const int conflicts = Item(w->lstDbStat, 1, "conflicts")->text(0).trimmed().toInt() + 1;
    const int blkRead = Item(w->lstDbStat, 1, "blk_read_time")->text(0).trimmed().toInt() + 1;
    const int datname = Item(w->lstDbStat, 1, "datname")->text(0).trimmed().toInt() + 1;
    EXPECT_EQ(cell(QString("B%1").arg(conflicts)).toString(), "conflicts");
    EXPECT_EQ(cell(QString("D%1").arg(conflicts)).toDouble(), -2.0) << "increments as shown, as numbers";
    EXPECT_EQ(cell(QString("E%1").arg(conflicts)).toDouble(), 5.0);
    EXPECT_EQ(cell(QString("D%1").arg(blkRead)).toDouble(), 2.25);
    EXPECT_EQ(cell(QString("E%1").arg(datname)).toString(), db);

    // A table tab filtered by a search writes only the rows shown.
    w->pagStat->setCurrentIndex(2);
    Flush();
    Search(w, schema());
    ASSERT_EQ(w->lstTblAcStat->topLevelItemCount(), 5);
    Boxes.clear();
    answer = dir.filePath("tables.xlsx");
    w->actExcel->trigger();
    Flush();
    EXPECT_EQ(Boxes, QStringList{"ファイルに出力しました。"});
    sheet = wbtest::sheetOf(wbtest::dump(*answer), 0);
    EXPECT_EQ(sheet.value("maxRow").toInt(), 6);
    EXPECT_EQ(cell("A1").toString(), "ﾃｰﾌﾞﾙOID");
    QStringList names;
    for (int r = 2; r <= 6; ++r) {
        EXPECT_EQ(cell(QString("B%1").arg(r)).toString(), schema());
        EXPECT_EQ(cell(QString("A%1").arg(r)).toDouble(), w->lstTblAcStat->topLevelItem(r - 2)->text(0).toDouble());
        names << cell(QString("C%1").arg(r)).toString();
    }
    names.sort();
    QStringList expected = {"Emp", LongName(), "a_b", "axb", "売上明細"};
    expected.sort();
    EXPECT_EQ(names, expected);

    // A target that cannot be written: the message names it, no success is reported, and
    // an existing book stays as it was.
    const QByteArray before = [&] {
        QFile f(dir.filePath("db.xlsx"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    Boxes.clear();
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    answer = dir.filePath("file/sub/out.xlsx");
    w->actExcel->trigger();
    Flush();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.first().contains("out.xlsx")) << Boxes.first().toStdString();
    EXPECT_NE(Boxes.first(), "ファイルに出力しました。");
    EXPECT_FALSE(QFile::exists(*answer));
    QFile again(dir.filePath("db.xlsx"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), before);
    SetSaveFileHook(old);
}

} // namespace


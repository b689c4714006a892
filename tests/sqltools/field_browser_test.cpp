// The table and column browser as the user reaches it: View → "表・列" (Ctrl+T) of the real
// main window over the connection window's object list or the SQL editor's selection; one
// browser per connection window, hidden on close and deleted with its connection window; the
// table list with its kinds and filter, the column list of one or several tables (keys,
// types, comments, partitioned tables, materialized views, foreign tables); the clipboard
// texts of the copy command and the three statement skeletons; aliases; a lost connection.
#include "../browser/objcommands_fixture.h"
#include "controls/kdcomctrls.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kdsub_sql.h"
#include "main/program_windows.h"
#include "platform/db/dbquery.h"
#include "sqltools/field_browser.h"
#include "sqltools/fsql.h"
#include "support/testdb.h"

#include <QListWidget>
#include <QRegularExpression>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using namespace objcmds;

class FieldBrowserTest : public ProgramWindowsTest
{
protected:
    void SetUp() override
    {
        ProgramWindowsTest::SetUp();
        TkdRegistry reg(HKEY_CURRENT_USER);
        reg.DeleteKey(u("\\Software\\Tarnwell\\ZUMAQ\\GUI\\FIELD"));
        exec(u("SET search_path TO %1").arg(schema()));
        exec(u("CREATE TABLE orders (id int PRIMARY KEY, \"Item Name\" text, amount numeric(10,2), "
               "note varchar(20), tags text[])"));
        exec(u("COMMENT ON COLUMN orders.amount IS '金額'"));
        exec(u("CREATE TABLE \"Order Lines\" (order_id int, id int, qty int, PRIMARY KEY (order_id, qty))"));
        exec(u("CREATE VIEW v_orders AS SELECT id, amount FROM orders"));
        exec(u("CREATE MATERIALIZED VIEW mv_totals AS SELECT id, amount FROM orders"));
        exec(u("CREATE TABLE events (id int, at date, PRIMARY KEY (id, at)) PARTITION BY RANGE (at)"));
        exec(u("CREATE TABLE events_2026 PARTITION OF events FOR VALUES FROM ('2026-01-01') TO ('2027-01-01')"));
        exec(u("CREATE FOREIGN DATA WRAPPER %1_w").arg(schema()));
        exec(u("CREATE SERVER %1_s FOREIGN DATA WRAPPER %1_w").arg(schema()));
        exec(u("CREATE FOREIGN TABLE ft_remote (a int, b text) SERVER %1_s").arg(schema()));
        exec(u("CREATE SCHEMA %1_x").arg(schema()));
        exec(u("CREATE TABLE %1_x.\"Other\" (\"Key\" int PRIMARY KEY, val text)").arg(schema()));
        exec(u("CREATE TABLE public.%1_pub (p int)").arg(schema()));
        QApplication::clipboard()->setText(u("untouched"));
    }
    void TearDown() override
    {
        exec(u("DROP TABLE IF EXISTS public.%1_pub").arg(schema()));
        exec(u("DROP SCHEMA IF EXISTS %1_x CASCADE").arg(schema()));
        exec(u("DROP FOREIGN TABLE IF EXISTS %1.ft_remote").arg(schema()));
        exec(u("DROP SERVER IF EXISTS %1_s").arg(schema()));
        exec(u("DROP FOREIGN DATA WRAPPER IF EXISTS %1_w").arg(schema()));
        ProgramWindowsTest::TearDown();
    }
    // View → "表・列" as the menu runs it.
    TfrmField *ViewField()
    {
        QAction *a = Main->findChild<QAction *>(u("actViewField"));
        EXPECT_NE(a, nullptr);
        EXPECT_TRUE(a && a->isEnabled());
        if (a)
            a->trigger();
        Flush();
        const QList<TfrmField *> all = Main->findChildren<TfrmField *>();
        EXPECT_LE(all.size(), 1);
        return all.isEmpty() ? nullptr : all.first();
    }
    // The browser over the table chosen in the object list.
    TfrmField *ViewFieldOn(TfrmObject *f, const QString &table)
    {
        SelectType(f, 45);
        SelectRows(f, {table});
        f->lstObject->setFocus();
        return ViewField();
    }
    static QStringList Tables(TfrmField *w)
    {
        QStringList l;
        for (int i = 0; i < w->lstTable->count(); ++i)
            l << w->lstTable->item(i)->text() + u'|' + w->lstTable->item(i)->data(Qt::UserRole).toString();
        return l;
    }
    static QStringList SelectedTables(TfrmField *w)
    {
        QStringList l;
        for (QListWidgetItem *i : w->lstTable->selectedItems())
            l << i->text();
        return l;
    }
    // Rows as "caption|type|key" ("K" when marked as a key column).
    QStringList Columns(TfrmField *w) const
    {
        const qint64 key = Main->Image(46).cacheKey();
        QStringList l;
        for (int i = 0; i < w->lstColumn->topLevelItemCount(); ++i) {
            QTreeWidgetItem *r = w->lstColumn->topLevelItem(i);
            l << r->text(0) + u'|' + r->text(1) + u'|' + (r->icon(0).cacheKey() == key ? u("K") : u(""));
        }
        return l;
    }
    // The user picks tables (a click, then Ctrl+clicks).
    static void PickTables(TfrmField *w, const QStringList &names)
    {
        w->lstTable->clearSelection();
        for (const QString &n : names) {
            const QList<QListWidgetItem *> found = w->lstTable->findItems(n, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << n.toStdString();
            found.first()->setSelected(true);
        }
        Flush();
    }
    static void PickColumns(TfrmField *w, const QStringList &captions)
    {
        w->lstColumn->clearSelection();
        for (const QString &c : captions) {
            const QList<QTreeWidgetItem *> found = w->lstColumn->findItems(c, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << c.toStdString();
            found.first()->setSelected(true);
        }
        Flush();
    }
    static QString Clip() { return QApplication::clipboard()->text(); }
    // With VANTOR_SHOT_DIR set, saves a picture of the browser (for looking at it).
    static void Shot(TfrmField *w, const QString &name)
    {
        const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR");
        if (!dir.isEmpty())
            w->grab().save(dir + u'/' + name);
    }
    // Answers the alias questions in order (nullopt: Cancel), recording each prompt.
    void Aliases(const QList<std::optional<QString>> &answers)
    {
        auto queue = std::make_shared<QList<std::optional<QString>>>(answers);
        Prompts.clear();
        Answer = [this, queue](MessageBoxRequest &r) {
            if (r.kind != MessageBoxRequest::Kind::Input)
                return IDOK;
            Prompts << r.caption + u'|' + r.text + u'|' + r.value;
            if (queue->isEmpty())
                return IDCANCEL;
            const std::optional<QString> a = queue->takeFirst();
            if (!a)
                return IDCANCEL;
            r.value = *a;
            return IDOK;
        };
    }
    QStringList Prompts;
};

TEST_F(FieldBrowserTest, OneBrowserPerConnectionWindowOpensOnTheChosenTableHidesOnCloseAndGoesWithItsWindow)
{
    TfrmObject *f = Open();
    TfrmField *w = ViewFieldOn(f, u("orders"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(f->FieldWindow.data(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->windowFlags() & Qt::Tool);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    const testdb::Params &p = testdb::params();
    EXPECT_EQ(w->windowTitle(), u("表・列 - %1 @ %2 / %3 : %4").arg(schema(), p.database, p.host, p.port));
    EXPECT_EQ(w->cmbOwner->currentText(), schema());
    // Tables (plain, partitioned with its partition, foreign) and views (plain, materialized),
    // sorted by name without regard to case.
    EXPECT_EQ(Tables(w), (QStringList{u("events|45"), u("events_2026|45"), u("ft_remote|45"), u("mv_totals|47"),
                                      u("Order Lines|45"), u("orders|45"), u("v_orders|47")}));
    EXPECT_EQ(SelectedTables(w), QStringList{u("orders")});
    EXPECT_EQ(w->focusWidget(), w->lstTable);
    EXPECT_EQ(Columns(w), (QStringList{u("id|integer|K"), u("Item Name|text|"), u("amount|numeric(10,2)|"),
                                       u("note|character varying(20)|"), u("tags|text[]|")}));
    EXPECT_TRUE(w->mnuCopyInsert->isEnabled());

    // Closing hides; the next View → 表・列 shows the same window on the table asked for.
    w->btnExit->trigger();
    Flush();
    EXPECT_FALSE(w->isVisible());
    TfrmField *again = ViewFieldOn(f, u("Order Lines"));
    EXPECT_EQ(again, w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(SelectedTables(w), QStringList{u("Order Lines")});

    // A second connection window has a browser of its own.
    TfrmObject *g = Open();
    SelectType(g, 45);
    SelectRows(g, {u("events")});
    g->lstObject->setFocus();
    QAction *view = Main->findChild<QAction *>(u("actViewField"));
    view->trigger();
    Flush();
    ASSERT_NE(g->FieldWindow.data(), nullptr);
    EXPECT_NE(g->FieldWindow.data(), w);
    EXPECT_EQ(Main->findChildren<TfrmField *>().size(), 2);

    // The browser goes with its connection window, leaving its layout behind.
    QPointer<TfrmField> gone = w;
    w->spl1->setSizes({123, 300});
    f->close();
    Flush();
    EXPECT_TRUE(gone.isNull());
    TkdRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(u("\\Software\\Tarnwell\\ZUMAQ\\GUI\\FIELD"), false));
    EXPECT_EQ(reg.GetInteger(u("WindowState"), -1), 0);
    EXPECT_EQ(reg.GetInteger(u("TableWidth"), -1), 123);
    EXPECT_GT(reg.GetInteger(u("Width"), -1), 0);
}

TEST_F(FieldBrowserTest, TheStoredLayoutIsTakenAndAMinimisedStateOpensNormal)
{
    {
        TkdRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(u("\\Software\\Tarnwell\\ZUMAQ\\GUI\\FIELD"), true));
        reg.WriteInteger(u("WindowState"), 1);
        reg.WriteInteger(u("Width"), 500);
        reg.WriteInteger(u("Height"), 333);
        reg.WriteInteger(u("TableWidth"), 5); // below the list's minimum
    }
    TfrmObject *f = Open();
    TfrmField *w = ViewFieldOn(f, u("orders"));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isMinimized());
    EXPECT_EQ(w->size(), QSize(500, 333));
    EXPECT_GE(w->spl1->sizes().value(0), 30);
}

// Where the schema and table come from: the SQL editor's selection, read as the server reads a
// table name and found exactly (an unqualified one in the current schema, then in public); a
// name found nowhere or a selection that is no name is said, and the current schema shows.
TEST_F(FieldBrowserTest, TheSelectionIsReadAsTheServerReadsItAndFoundExactlyOrSaid)
{
    TfrmObject *f = Open();
    QAction *sqlAction = Main->findChild<QAction *>(u("actViewSQL"));
    sqlAction->trigger();
    Flush();
    TfrmSQL *sql = nullptr;
    for (QWidget *c : Main->ChildWindows())
        if ((sql = qobject_cast<TfrmSQL *>(c)))
            break;
    ASSERT_NE(sql, nullptr);
    struct Case {
        QString selected;
        QString schema;
        QStringList tables; // chosen in the list
        QStringList columns;
        QString box;        // the message shown, if any
    };
    const QString x = schema() + u("_x");
    const Case cases[] = {
        // another schema, the quoted name kept whole
        {x + u(".\"Other\""), x, {u("Other")}, {u("Key|integer|K"), u("val|text|")}, {}},
        // bare names fold A-Z: other is no table "Other"
        {x + u(".other"), schema(), {}, {}, u("テーブル %1.other は見つかりません。").arg(x)},
        {x + u(".OTHER"), schema(), {}, {}, u("テーブル %1.other は見つかりません。").arg(x)},
        // a table of the current schema, in any case of its bare name
        {u("orders"), schema(), {u("orders")}, {}, {}},
        {u("ORDERS"), schema(), {u("orders")}, {}, {}},
        {u("\"ORDERS\""), schema(), {}, {}, u("テーブル \"ORDERS\" は見つかりません。")},
        // a quoted name holding a blank
        {u("\"Order Lines\""), schema(), {u("Order Lines")}, {}, {}},
        // not in the current schema: found in public
        {schema() + u("_pub"), u("public"), {schema() + u("_pub")}, {u("p|integer|")}, {}},
        // nowhere: the current schema, nothing chosen
        {u("no_such_table"), schema(), {}, {}, u("テーブル no_such_table は見つかりません。")},
        // an unknown schema: nothing is chosen in another one
        {u("nowhere.orders"), schema(), {}, {}, u("テーブル nowhere.orders は見つかりません。")},
        // no name at all
        {u("orders o"), schema(), {}, {}, u("選択された文字列は名前として読めません。\r\n名前として読めません。")},
        {u("\"orders"), schema(), {}, {}, u("選択された文字列は名前として読めません。\r\n引用符が閉じていません。")},
        // nothing selected: the current schema, nothing chosen, nothing said
        {QString(), schema(), {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected.toStdString());
        sql->txtSQL->setText(u("SELECT * FROM ") + c.selected);
        sql->txtSQL->setSelection(0, 14, 0, 14 + int(c.selected.size()));
        QApplication::setActiveWindow(Main);
        sql->txtSQL->setFocus();
        Flush();
        Boxes.clear();
        QAction *a = Main->findChild<QAction *>(u("actViewField"));
        ASSERT_NE(a, nullptr);
        a->trigger();
        Flush();
        EXPECT_EQ(Boxes, c.box.isEmpty() ? QStringList() : QStringList{c.box});
        const QList<TfrmField *> all = Main->findChildren<TfrmField *>();
        if (c.box.startsWith(u("選択された"))) {
            // nothing opens for a selection that names nothing
            for (TfrmField *w : all)
                EXPECT_FALSE(w->isVisible());
            continue;
        }
        ASSERT_EQ(all.size(), 1);
        TfrmField *w = all.first();
        EXPECT_EQ(w->cmbOwner->currentText(), c.schema);
        EXPECT_EQ(SelectedTables(w), c.tables);
        if (!c.columns.isEmpty()) {
            EXPECT_EQ(Columns(w), c.columns);
        }
        if (c.tables.isEmpty()) {
            EXPECT_EQ(w->lstColumn->topLevelItemCount(), 0);
        }
        w->close();
    }
    EXPECT_EQ(Main->findChildren<TfrmField *>().size(), 1);
    (void)f;
}

// Over the object list, the chosen row's schema opens and its name is chosen when the row is
// a table or a view; a function or a sequence chosen is no table: nothing is chosen and nothing
// is said. Before, the function "fb_len" was said to be a missing table, and the function
// "orders" chose the table orders.
TEST_F(FieldBrowserTest, OverTheObjectListOnlyATableOrViewIsChosen)
{
    exec(u("CREATE FUNCTION orders() RETURNS int LANGUAGE sql AS 'SELECT 1'"));
    exec(u("CREATE FUNCTION fb_len(text) RETURNS int LANGUAGE sql AS 'SELECT length($1)'"));
    exec(u("CREATE SEQUENCE fb_seq"));
    TfrmObject *f = Open();
    const struct {
        int kind;
        QString row;
        QStringList tables; // chosen in the browser
    } cases[] = {
        {45, u("orders"), {u("orders")}},
        {47, u("v_orders"), {u("v_orders")}},
        {52, u("orders"), {}},
        {52, u("fb_len"), {}},
        {58, u("fb_seq"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((QString::number(c.kind) + u' ' + c.row).toStdString());
        SelectType(f, c.kind);
        SelectRows(f, {c.row});
        ASSERT_EQ(f->lstObject->SelectedRows().size(), 1);
        f->lstObject->setFocus();
        Boxes.clear();
        TfrmField *w = ViewField();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(Boxes, QStringList());
        EXPECT_EQ(w->cmbOwner->currentText(), schema());
        EXPECT_EQ(SelectedTables(w), c.tables);
        w->close();
        Flush();
    }
}

TEST_F(FieldBrowserTest, SeveralTablesListTheirColumnsQualifiedWithKeysMarkedOnlyInTheirOwnTable)
{
    TfrmObject *f = Open();
    TfrmField *w = ViewFieldOn(f, u("orders"));
    ASSERT_NE(w, nullptr);
    PickTables(w, {u("orders"), u("Order Lines")});
    // In list order ("Order Lines" sorts before "orders"); "id" is a key of orders only.
    EXPECT_EQ(Columns(w), (QStringList{u("Order Lines.order_id|integer|K"), u("Order Lines.id|integer|"),
                                       u("Order Lines.qty|integer|K"), u("orders.id|integer|K"),
                                       u("orders.Item Name|text|"), u("orders.amount|numeric(10,2)|"),
                                       u("orders.note|character varying(20)|"), u("orders.tags|text[]|")}));
    EXPECT_FALSE(w->mnuCopyInsert->isEnabled());
    EXPECT_FALSE(w->mnuCopyUpdate->isEnabled());
    PickColumns(w, {u("orders.amount")});
    Shot(w, u("field_browser.png"));

    // Partitioned tables, materialized views and foreign tables list their columns too.
    PickTables(w, {u("events")});
    EXPECT_EQ(Columns(w), (QStringList{u("id|integer|K"), u("at|date|K")}));
    PickTables(w, {u("mv_totals")});
    EXPECT_EQ(Columns(w), (QStringList{u("id|integer|"), u("amount|numeric(10,2)|")}));
    PickTables(w, {u("ft_remote")});
    EXPECT_EQ(Columns(w), (QStringList{u("a|integer|"), u("b|text|")}));
    EXPECT_TRUE(w->mnuCopyInsert->isEnabled());

    // Deselecting every table keeps the last column list.
    w->lstTable->clearSelection();
    Flush();
    EXPECT_EQ(Columns(w), (QStringList{u("a|integer|"), u("b|text|")}));

    // The comment of the first chosen column is the list's hint.
    PickTables(w, {u("orders")});
    PickColumns(w, {u("amount"), u("note")});
    EXPECT_EQ(w->lstColumn->toolTip(), u("金額"));
}

// A comment stored for another catalog's object that happens to carry the column's table
// OID is not the column's comment.
TEST_F(FieldBrowserTest, ACommentOfAnotherCatalogWithTheSameObjectIdIsNotShown)
{
    const QString oid = scalar(u("SELECT '%1.orders'::regclass::oid").arg(schema()));
    exec(u("INSERT INTO pg_description VALUES (%1, 'pg_proc'::regclass, 3, 'not a column comment')").arg(oid));
    TfrmObject *f = Open();
    TfrmField *w = ViewFieldOn(f, u("orders"));
    exec(u("DELETE FROM pg_description WHERE objoid = %1 AND classoid = 'pg_proc'::regclass").arg(oid));
    ASSERT_NE(w, nullptr);
    PickColumns(w, {u("amount")});
    EXPECT_EQ(w->lstColumn->toolTip(), u("金額"));
    PickColumns(w, {u("note")});
    EXPECT_EQ(w->lstColumn->toolTip(), QString());
    EXPECT_EQ(w->lstColumn->topLevelItemCount(), 5); // no row doubled by the stray comment
}

TEST_F(FieldBrowserTest, KindsAndFiltersChooseTheRowsAndOneKindAlwaysStaysOn)
{
    TfrmObject *f = Open();
    TfrmField *w = ViewFieldOn(f, u("orders"));
    ASSERT_NE(w, nullptr);
    auto click = [&](QAction *b) {
        for (QToolButton *t : w->tolOption->findChildren<QToolButton *>())
            if (t->defaultAction() == b)
                t->click();
        Flush();
    };
    click(w->btnTable); // views only
    EXPECT_EQ(Tables(w), (QStringList{u("mv_totals|47"), u("v_orders|47")}));
    click(w->btnView); // the last kind turned off comes back on
    EXPECT_TRUE(w->btnView->isChecked());
    EXPECT_FALSE(w->btnTable->isChecked());
    EXPECT_EQ(Tables(w), (QStringList{u("mv_totals|47"), u("v_orders|47")}));
    click(w->btnTable);
    click(w->btnView); // tables only
    EXPECT_EQ(Tables(w).size(), 5);

    struct Case {
        QString filter;
        QStringList tables;
    };
    const Case cases[] = {
        {u("ORDER"), {u("Order Lines|45"), u("orders|45")}}, // anywhere, without regard to case
        {u("  "), {u("events|45"), u("events_2026|45"), u("ft_remote|45"), u("Order Lines|45"), u("orders|45")}},
        {u("2026"), {u("events_2026|45")}},
        {u("zzz"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        w->txtFindTable->setFocus();
        w->txtFindTable->setText(c.filter);
        QTest::keyClick(w->txtFindTable, Qt::Key_Return);
        Flush();
        EXPECT_EQ(Tables(w), c.tables);
        EXPECT_EQ(w->focusWidget(), w->txtFindTable); // Enter stays in the box
    }
    w->txtFindTable->clear();
    QTest::keyClick(w->txtFindTable, Qt::Key_Return);
    PickTables(w, {u("orders")});
    w->txtFindColumn->setFocus();
    w->txtFindColumn->setText(u("NO"));
    QTest::keyClick(w->txtFindColumn, Qt::Key_Return);
    Flush();
    EXPECT_EQ(Columns(w), QStringList{u("note|character varying(20)|")});

    // Choosing another schema lists its tables.
    const int other = w->cmbOwner->findText(schema() + u("_x"));
    ASSERT_GE(other, 0);
    w->cmbOwner->setCurrentIndex(other);
    Q_EMIT w->cmbOwner->activated(other);
    Flush();
    EXPECT_EQ(Tables(w), QStringList{u("Other|45")});
}

// The clipboard texts of the copy command and the statement skeletons: names quoted where
// they need it, aliases as typed, the schema written only when it is not the current one.
TEST_F(FieldBrowserTest, CopyAndStatementSkeletonsGoToTheClipboard)
{
    TfrmObject *f = Open();
    TfrmField *w = ViewFieldOn(f, u("orders"));
    ASSERT_NE(w, nullptr);

    // Copy with the focus in the table list: the chosen tables, quoted, joined by ",".
    PickTables(w, {u("orders"), u("Order Lines")});
    w->lstTable->setFocus();
    w->btnCopy->click();
    EXPECT_EQ(Clip(), u("\"Order Lines\",orders"));
    // The copy key in a list is the browser's copy (the main window's key), not the list's own.
    EXPECT_EQ(w->mnuCopy->shortcut(), Main->findChild<QAction *>(u("actEditCopy"))->shortcut());
    ASSERT_FALSE(w->mnuCopy->shortcut().isEmpty());
    QApplication::clipboard()->setText(u("untouched"));
    QTest::keySequence(w->lstTable, w->mnuCopy->shortcut());
    EXPECT_EQ(Clip(), u("\"Order Lines\",orders"));

    struct Case {
        const char *name;
        QStringList tables, columns;
        QAction *command; // nullptr: Copy from the column list
        QList<std::optional<QString>> aliases;
        QString expected; // before the formatter ("untouched": the clipboard keeps its text)
    };
    const Case cases[] = {
        {"copy one table's columns", {u("orders")}, {u("id"), u("Item Name")}, nullptr, {}, u("id,\"Item Name\"")},
        {"copy with aliases", {u("orders"), u("Order Lines")}, {u("Order Lines.qty"), u("orders.Item Name")}, nullptr,
         {u(" l\t"), u("O")}, u("l.qty,O.\"Item Name\"")},
        {"an empty alias leaves the column unqualified", {u("orders"), u("Order Lines")}, {u("orders.id")}, nullptr,
         {u("l"), u("")}, u("id")},
        {"Cancel copies nothing", {u("orders"), u("Order Lines")}, {u("orders.id")}, nullptr, {std::nullopt},
         u("untouched")},
        {"SELECT without columns", {u("orders")}, {}, w->mnuCopySelect, {}, u("SELECT * FROM orders")},
        {"SELECT of two tables", {u("orders"), u("Order Lines")}, {u("orders.id"), u("Order Lines.qty")},
         w->mnuCopySelect, {u("l"), u("o")}, u("SELECT l.qty,o.id FROM \"Order Lines\" l,orders o")},
        {"SELECT with an empty alias", {u("orders"), u("Order Lines")}, {}, w->mnuCopySelect, {u(""), u("o")},
         u("SELECT * FROM \"Order Lines\" ,orders o")},
        {"SELECT cancelled at the second alias", {u("orders"), u("Order Lines")}, {}, w->mnuCopySelect,
         {u("l"), std::nullopt}, u("untouched")},
        {"INSERT with columns", {u("Order Lines")}, {u("qty"), u("order_id")}, w->mnuCopyInsert, {},
         u("INSERT INTO \"Order Lines\" (order_id,qty) VALUES()")},
        {"INSERT without columns", {u("orders")}, {}, w->mnuCopyInsert, {}, u("INSERT INTO orders VALUES()")},
        {"UPDATE with columns", {u("orders")}, {u("note"), u("Item Name")}, w->mnuCopyUpdate, {},
         u("UPDATE orders SET\r\n\"Item Name\"= ,\r\nnote= ")},
        {"UPDATE without columns", {u("orders")}, {}, w->mnuCopyUpdate, {}, u("UPDATE orders SET\r\n")},
        {"INSERT with several tables does nothing", {u("orders"), u("Order Lines")}, {}, w->mnuCopyInsert, {},
         u("untouched")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::clipboard()->setText(u("untouched"));
        PickTables(w, c.tables);
        PickColumns(w, c.columns);
        w->lstColumn->setFocus();
        Aliases(c.aliases);
        if (c.command)
            c.command->trigger();
        else
            w->mnuCopy->trigger();
        Flush();
        const bool statement = c.command && c.expected != u("untouched");
        EXPECT_EQ(Clip(), statement ? FormatSQL(c.expected) : c.expected);
        QStringList prompts;
        for (qsizetype i = 0; i < c.aliases.size(); ++i) {
            const QString t = i == 0 ? u("Order Lines") : u("orders");
            prompts << u("別名の指定|") + t + u(" の別名を指定して下さい。|") + t;
        }
        EXPECT_EQ(Prompts, prompts);
        Answer = nullptr;
    }
    EXPECT_TRUE(Boxes.isEmpty() || std::all_of(Boxes.begin(), Boxes.end(), [](const QString &b) {
        return b.endsWith(u("の別名を指定して下さい。"));
    }));

    // Copy with the focus elsewhere copies nothing.
    QApplication::clipboard()->setText(u("untouched"));
    w->txtFindTable->setFocus();
    w->btnCopy->click();
    EXPECT_EQ(Clip(), u("untouched"));
}

TEST_F(FieldBrowserTest, AnotherSchemaIsWrittenBeforeEveryTableAndQuotedNamesStayWhole)
{
    TfrmObject *f = Open();
    const QString x = schema() + u("_x");
    exec(u("CREATE TABLE %1.\"a.b\" (\"c.d\" int, \"x\"\"y\" int)").arg(x));
    TfrmField *w = ViewFieldOn(f, u("orders"));
    ASSERT_NE(w, nullptr);
    const int other = w->cmbOwner->findText(x);
    w->cmbOwner->setCurrentIndex(other);
    Q_EMIT w->cmbOwner->activated(other);
    Flush();
    const QString qx = QuoteIdentifier(x) + u(".");
    PickTables(w, {u("Other")});
    w->lstColumn->setFocus();
    w->mnuCopySelect->trigger();
    EXPECT_EQ(Clip(), FormatSQL(u("SELECT * FROM ") + qx + u("\"Other\"")));
    PickColumns(w, {u("Key")});
    w->mnuCopyInsert->trigger();
    EXPECT_EQ(Clip(), FormatSQL(u("INSERT INTO ") + qx + u("\"Other\" (\"Key\") VALUES()")));
    w->mnuCopyUpdate->trigger();
    EXPECT_EQ(Clip(), FormatSQL(u("UPDATE ") + qx + u("\"Other\" SET\r\n\"Key\"= ")));

    // Names holding dots and quotes travel as table and column, never split at ".".
    Aliases({u("o"), u("t")});
    PickTables(w, {u("a.b"), u("Other")});
    EXPECT_EQ(Columns(w), (QStringList{u("a.b.c.d|integer|"), u("a.b.x\"y|integer|"), u("Other.Key|integer|K"),
                                       u("Other.val|text|")}));
    PickColumns(w, {u("a.b.c.d"), u("a.b.x\"y"), u("Other.val")});
    w->lstColumn->setFocus();
    w->mnuCopySelect->trigger();
    EXPECT_EQ(Clip(), FormatSQL(u("SELECT o.\"c.d\",o.\"x\"\"y\",t.val FROM ") + qx + u("\"a.b\" o,") + qx
                                + u("\"Other\" t")));
}

// 表・列 writes a chosen table without its schema only where the program's session reads the
// name alone as that table; otherwise with its schema, in the table list's copy too. After a
// SQL window of the connection made a temporary table of the same name, and then put another
// schema first on the search path, each copy's SELECT, run through EXPLAIN VERBOSE in the same
// session, reads the chosen table. Before, the table list's copy wrote no schema at all, and the
// statements left out the login schema whatever the session read.
TEST_F(FieldBrowserTest, ATableIsWrittenWithoutItsSchemaOnlyWhereTheSessionReadsItSo)
{
    TfrmObject *f = Open();
    const QString x = schema() + u("_x");
    const QString login = QuoteIdentifier(schema());
    const QString qx = QuoteIdentifier(x);
    exec(u("CREATE TABLE %1.orders (elsewhere int)").arg(qx));
    TfrmField *w = ViewFieldOn(f, u("orders"));
    ASSERT_NE(w, nullptr);
    QPointer<TfrmSQL> sql = new TfrmSQL(f);
    Flush();
    auto run = [&](const QString &text) {
        Boxes.clear();
        sql->txtSQL->setText(text);
        sql->actExecExecute();
        Flush();
        EXPECT_EQ(Boxes.size(), 1) << Boxes.join(u'|').toStdString();
    };
    // The relation the SELECT copied reads, as EXPLAIN VERBOSE names it in the program's session.
    auto reads = [&](const QString &select) {
        db::Query q(f->dbsMain());
        q.setParamCreation(false);
        q.setSql(u("EXPLAIN VERBOSE ") + select);
        q.open();
        static const QRegularExpression scan(u("Scan on (\\S+)"));
        const QRegularExpressionMatch m = scan.match(q.field(0).asString());
        return m.hasMatch() ? m.captured(1) : q.field(0).asString();
    };
    auto choose = [&](const QString &schemaName) {
        const int i = w->cmbOwner->findText(schemaName);
        ASSERT_GE(i, 0) << schemaName.toStdString();
        w->cmbOwner->setCurrentIndex(i);
        Q_EMIT w->cmbOwner->activated(i);
        Flush();
    };
    struct Case {
        QString setup;            // run in the SQL window first; empty: none
        QString schemaName, list; // the schema chosen in the browser, the table list's copy of orders
    };
    const Case cases[] = {
        {QString(), schema(), u("orders")},
        {QString(), x, qx + u(".orders")},
        {u("CREATE TEMPORARY TABLE orders (temp_col int)"), schema(), login + u(".orders")},
        {u("DROP TABLE pg_temp.orders"), schema(), u("orders")},
        {u("SET search_path TO %1, %2").arg(qx, login), schema(), login + u(".orders")},
        {QString(), x, u("orders")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.setup + u(" / ") + c.schemaName).toStdString());
        if (!c.setup.isEmpty())
            run(c.setup);
        choose(c.schemaName);
        PickTables(w, {u("orders")});
        w->lstTable->setFocus();
        w->btnCopy->click();
        EXPECT_EQ(Clip(), c.list);
        w->mnuCopySelect->trigger();
        EXPECT_EQ(Clip(), FormatSQL(u("SELECT * FROM ") + c.list));
        EXPECT_EQ(reads(Clip()), QuoteIdentifier(c.schemaName, false) + u(".orders"));
    }
    delete sql;
    Flush();
}

// Rows listed for several tables stay qualified by their own table when those tables are no
// longer chosen; a caption is never re-split at its ".".
TEST(FieldBrowserText, ColumnListsOfRowsWhoseTablesAreNoLongerChosen)
{
    const TFieldSelection s{u("s"), {}, {}, {}, {{u("a.b"), u("c"), true}, {u("t"), u("Mixed"), false}}};
    EXPECT_EQ(FieldColumnListText(s), u("\"a.b\".c,\"Mixed\""));
}

TEST_F(FieldBrowserTest, ALostConnectionIsReportedAndTheListsStayUsable)
{
    TfrmObject *f = Open();
    TfrmField *w = ViewFieldOn(f, u("orders"));
    ASSERT_NE(w, nullptr);
    const int pid = f->GetMySID();
    ASSERT_GT(pid, 0);
    exec(u("SELECT pg_terminate_backend(%1)").arg(pid));
    Boxes.clear();
    PickTables(w, {u("orders"), u("Order Lines")});
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(w->lstColumn->updatesEnabled());
    EXPECT_TRUE(w->lstTable->updatesEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QPointer<TfrmField> still = w;
    ASSERT_FALSE(still.isNull());
    EXPECT_TRUE(w->isVisible());
}

} // namespace

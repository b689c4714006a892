// The table access matrix on the sandbox server, opened from the main window's tool command
// in a fresh database: the "*" entry, the refusal without a checked table (nothing sent),
// a schema without tables, the user box (equality, checks reset to "*"), a statement
// recorded for two users, INSERT … SELECT, a Japanese table name, and the outputs.
#include "analysis/fsqlcrud.h"
#include "analysis/slow_read.h"
#include "analysis/statement_fixture.h"
#include "controls/kdcomctrls.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kddialogsupport.h"
#include "support/combo_keys.h"

#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QTest>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

using namespace stattest;

class SQLCRUDTest : public StatementTest
{
protected:
    void BeforeLogon() override
    {
        StatementTest::BeforeLogon();
        if (HasFatalFailure())
            return;
        Db("CREATE TABLE orders (id int, amount int, updated_at timestamp)");
        Db("CREATE TABLE items (id int, order_id int)");
        Db("CREATE TABLE \"受注\" (id int)");
        Db("CREATE SCHEMA empty_s");
        Db("INSERT INTO orders SELECT * FROM items WHERE id > 0");
        Db("SELECT updated_at FROM orders WHERE id = 1");
        Db("DELETE FROM items WHERE id = 5");
        Db("SELECT * FROM \"受注\" WHERE id = 1");
        Db("SELECT * FROM 受注 WHERE id = 1 AND 1 = 1");
        Db("SELECT * FROM orders");
        Db("UPDATE items SET order_id = 1 WHERE id = 3");
        Other = testdb::uniqueName("tss_crud");
        PGconn *c = ConnectAs(Other);
        Db("GRANT ALL ON items TO " + Other);
        PQclear(PQexec(c, "UPDATE items SET order_id = 1 WHERE id = 3"));
    }
    TfrmSQLCRUD *Open()
    {
        EXPECT_TRUE(Command("actViewSQLCRUD"));
        return Child<TfrmSQLCRUD>();
    }
    static QStringList Tables(TfrmSQLCRUD *w)
    {
        QStringList t;
        for (int i = 0; i < w->lstTable->count(); ++i)
            t << w->lstTable->item(i)->text() + (w->lstTable->item(i)->checkState() == Qt::Checked ? "+" : "");
        return t;
    }
    static void Check(TfrmSQLCRUD *w, const QString &table, bool on)
    {
        for (int i = 0; i < w->lstTable->count(); ++i)
            if (w->lstTable->item(i)->text() == table)
                w->lstTable->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // The rows as "table CRUD statement" with "-" for an empty mark, sorted (the view keeps
    // no order of its own).
    static QStringList Matrix(TfrmSQLCRUD *w)
    {
        QStringList rows;
        for (int r = 0; r < w->lstCRUD->topLevelItemCount(); ++r) {
            const QStringList c = RowTexts(w->lstCRUD, r);
            QString marks;
            for (int m = 1; m <= 4; ++m)
                marks += c.at(m) == "*" ? QString("CRUD").at(m - 1) : c.at(m).isEmpty() ? QChar('-') : QChar('?');
            rows << c.at(0) + " " + marks + " " + c.at(5);
        }
        rows.sort();
        return rows;
    }
    void Choose(QComboBox *box, const QString &text)
    {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
        Flush();
    }
    QString Other;
};

TEST_F(SQLCRUDTest, StarTablesUsersAndMarks)
{
    TfrmSQLCRUD *w = Open();
    ASSERT_NE(w, nullptr) << Boxes.join('\n').toStdString();
    EXPECT_EQ(w->windowTitle(), "テーブルアクセス表 - " + Conn->Identity());
    EXPECT_EQ(w->cmbSchema->currentText(), "public");
    EXPECT_EQ(w->cmbUser->currentText(), testdb::params().user);
    EXPECT_EQ(Tables(w), (QStringList{"*+", "items", "orders", "受注"}));
    EXPECT_EQ(w->lstCRUD->topLevelItemCount(), 0) << "nothing is built before 表示";

    // Only "*": every table of the schema, the login user's statements.
    w->actRefresh->trigger();
    Flush();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    QStringList expected{
                             "items ---D DELETE FROM items WHERE id = $1",
                             "items CR-- INSERT INTO orders SELECT * FROM items WHERE id > $1",
                             "items --U- UPDATE items SET order_id = $1 WHERE id = $2",
                             "orders --U- CREATE TABLE orders (id int, amount int, updated_at timestamp)",
                             "orders CR-- INSERT INTO orders SELECT * FROM items WHERE id > $1",
                             "orders -RU- SELECT updated_at FROM orders WHERE id = $1",
                             "orders -R-- SELECT * FROM orders",
                             "受注 -R-- SELECT * FROM \"受注\" WHERE id = $1",
                             "受注 -R-- SELECT * FROM 受注 WHERE id = $1 AND $2 = $3",
                         };
    expected.sort();
    EXPECT_EQ(Matrix(w), expected);

    // "*" and one table checked: still every table. One table alone: that table.
    Check(w, "items", true);
    w->actRefresh->trigger();
    Flush();
    EXPECT_EQ(w->lstCRUD->topLevelItemCount(), 9);
    Check(w, "*", false);
    w->actRefresh->trigger();
    Flush();
    EXPECT_EQ(w->lstCRUD->topLevelItemCount(), 3);

    // Every user: the statement the other role ran as well gives a second row; choosing a
    // user puts the checks back to "*".
    Choose(w->cmbUser, "(全て)");
    EXPECT_EQ(Tables(w), (QStringList{"*+", "items", "orders", "受注"}));
    EXPECT_EQ(w->lstCRUD->topLevelItemCount(), 3) << "the matrix waits for 表示";
    w->actRefresh->trigger();
    Flush();
    EXPECT_EQ(Matrix(w).count("items --U- UPDATE items SET order_id = $1 WHERE id = $2"), 2);
    Choose(w->cmbUser, Other);
    w->actRefresh->trigger();
    Flush();
    EXPECT_EQ(Matrix(w), QStringList{"items --U- UPDATE items SET order_id = $1 WHERE id = $2"});

    // The selected row's statement below; copy keeps it.
    w->lstCRUD->setCurrentItem(w->lstCRUD->topLevelItem(0));
    Flush();
    EXPECT_EQ(w->txtQuery->text(), "UPDATE items SET order_id = $1 WHERE id = $2");
    w->actSQLCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "UPDATE items SET order_id = $1 WHERE id = $2");
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty()) {
        Choose(w->cmbUser, "(全て)");
        w->actRefresh->trigger();
        Flush();
        w->parentWidget()->resize(980, 460);
        Flush();
        w->grab().save(dir + "/sqlcrud.png");
    }
}

// A table is listed under its own schema, wherever the statement names it: at the end, before
// ",", ")" or ";", in a DO block's body; never for a statement that names another schema's
// table of its name, nor for a name in a literal or a comment. Before, the statement
// `DELETE FROM sales."親 表"` was listed under "t10 スキーマ" too, and the tables followed by
// "," or ")" or ending the statement were missed.
// The window opens in its list of tables: the first arrow key moves there and leaves the user
// and schema choices as they are (it opened in the user box, where the arrow chose another user
// and read the schemas and tables again).
TEST_F(SQLCRUDTest, OpensInItsTableListAndTheFirstArrowMovesThere)
{
    TfrmSQLCRUD *w = Open();
    ASSERT_NE(w, nullptr) << Boxes.join('\n').toStdString();
    ASSERT_GT(w->lstTable->count(), 1);
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == w->lstTable; }, 3000))
        << "the window opened with the focus on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    QList<std::pair<QComboBox *, QString>> choices;
    for (QComboBox *box : w->findChildren<QComboBox *>())
        choices.append({box, box->currentText()});
    const int before = w->lstTable->currentRow();
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, Qt::Key_Down);
    Flush();
    EXPECT_NE(w->lstTable->currentRow(), before);
    for (const auto &[box, text] : choices)
        EXPECT_EQ(box->currentText(), text) << "the arrow changed the choice of " << box->objectName().toStdString();
}

TEST_F(SQLCRUDTest, ATableIsListedUnderItsOwnSchemaWhereverTheStatementNamesIt)
{
    Db("CREATE SCHEMA sales");
    Db("CREATE SCHEMA \"t10 スキーマ\"");
    for (const char *s : {"sales", "\"t10 スキーマ\""}) {
        Db(QString("CREATE TABLE %1.\"親 表\" (id int, v int)").arg(s));
        Db(QString("CREATE TABLE %1.kids (id int)").arg(s));
    }
    Db("DELETE FROM sales.\"親 表\" WHERE id = 1");
    Db("UPDATE \"t10 スキーマ\".\"親 表\" SET v = 2 WHERE id = 3");
    Db("SELECT * FROM sales.kids k, sales.\"親 表\" p WHERE k.id = p.id");
    Db("SELECT count(*) FROM (SELECT id FROM \"t10 スキーマ\".kids) x");
    Db("SELECT 'sales.kids' AS kids_text /* \"t10 スキーマ\".\"親 表\" */");
    Db("DO $$BEGIN DELETE FROM \"t10 スキーマ\".kids; END$$");
    TfrmSQLCRUD *w = Open();
    ASSERT_NE(w, nullptr) << Boxes.join('\n').toStdString();
    // Only the rows of these statements: the others of the database name public's tables.
    auto rows = [&](const QString &schema) {
        Choose(w->cmbSchema, schema);
        w->actRefresh->trigger();
        Flush();
        QStringList kept;
        for (const QString &r : Matrix(w))
            if (r.contains("sales") || r.contains("t10") || r.contains("kids_text"))
                kept << r;
        return kept;
    };
    QStringList sales{
        "kids -R-- SELECT * FROM sales.kids k, sales.\"親 表\" p WHERE k.id = p.id",
        "\"親 表\" -R-- SELECT * FROM sales.kids k, sales.\"親 表\" p WHERE k.id = p.id",
        "\"親 表\" ---D DELETE FROM sales.\"親 表\" WHERE id = $1",
    };
    sales.sort();
    EXPECT_EQ(rows("sales"), sales);
    QStringList t10{
        "kids ---D DO $$BEGIN DELETE FROM \"t10 スキーマ\".kids; END$$",
        "kids -R-- SELECT count(*) FROM (SELECT id FROM \"t10 スキーマ\".kids) x",
        "\"親 表\" --U- UPDATE \"t10 スキーマ\".\"親 表\" SET v = $1 WHERE id = $2",
    };
    t10.sort();
    EXPECT_EQ(rows("\"t10 スキーマ\""), t10); // names as SQL writes them
}

TEST_F(SQLCRUDTest, NoCheckedTableWarnsAndSendsNothingAndAnEmptySchemaBuildsNothing)
{
    TfrmSQLCRUD *w = Open();
    ASSERT_NE(w, nullptr);
    w->actRefresh->trigger();
    Flush();
    ASSERT_GT(w->lstCRUD->topLevelItemCount(), 0);
    QStringList sent;
    Conn->dbsMain()->setStatementObserver([&](const QString &sql) { sent << sql; });
    Check(w, "*", false);
    Boxes.clear();
    w->actRefresh->trigger();
    Flush();
    EXPECT_EQ(Boxes, QStringList{"対象テーブルを選択して下さい。"});
    EXPECT_EQ(Requests.back().flags & MB_ICONWARNING, MB_ICONWARNING);
    EXPECT_EQ(w->lstCRUD->topLevelItemCount(), 0);
    EXPECT_FALSE(sent.join('\n').contains("pg_stat_statements")) << sent.join('\n').toStdString();

    // A schema without tables: "*" alone, the matrix empty without a message.
    Choose(w->cmbSchema, "empty_s");
    EXPECT_EQ(Tables(w), QStringList{"*+"});
    Boxes.clear();
    sent.clear();
    w->actRefresh->trigger();
    Flush();
    Conn->dbsMain()->setStatementObserver({});
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_TRUE(sent.join('\n').contains("pg_stat_statements")) << "the statements are still read";
    EXPECT_EQ(w->lstCRUD->topLevelItemCount(), 0);
    EXPECT_FALSE(w->actExcel->isEnabled());

    // The workbook of the matrix is proposed as TBLACCESS.
    Choose(w->cmbSchema, "public");
    w->actRefresh->trigger();
    Flush();
    ASSERT_TRUE(w->actExcel->isEnabled());
    QTemporaryDir dir;
    TkdOption::Global().ExcelDir = dir.path() + "/";
    QString proposed;
    auto previous = SetSaveFileHook([&](const TSaveFileRequest &r) -> std::optional<QString> {
        proposed = r.FileName;
        return std::nullopt;
    });
    Boxes.clear();
    w->actExcel->trigger();
    Flush();
    SetSaveFileHook(previous);
    EXPECT_EQ(proposed, dir.filePath("TBLACCESS.xlsx"));
    EXPECT_TRUE(Boxes.isEmpty()) << "cancelled quietly";
}

// Schemas and tables whose names differ only by a trailing blank read differently in the schema
// box and the table list (as SQL writes them), and the lines the user picks by what they show
// are the ones searched: the matrix holds the statements the server recorded on that table of
// that schema, not on a twin.
TEST_F(SQLCRUDTest, TwinsByATrailingBlankReadApartAndThePickedTableIsTheOneSearched)
{
    Db("CREATE SCHEMA cw; CREATE SCHEMA \"cw \"");
    for (const char *t : {"cw.tb", "cw.\"tb \"", "\"cw \".tb", "\"cw \".\"tb \""})
        Db(QString("CREATE TABLE %1 (id int); SELECT * FROM %1").arg(t));
    TfrmSQLCRUD *w = Open();
    ASSERT_NE(w, nullptr);
    QStringList schemas;
    for (int i = 0; i < w->cmbSchema->count(); ++i)
        if (w->cmbSchema->itemText(i).contains("cw"))
            schemas << w->cmbSchema->itemText(i);
    EXPECT_EQ(schemas, (QStringList{"cw", "\"cw \""}));
    const QString failed = combokeys::Choose(w->cmbSchema, "\"cw \"");
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    EXPECT_EQ(Tables(w), (QStringList{"*+", "tb", "\"tb \""}));
    Check(w, "\"tb \"", true);
    Check(w, "*", false);
    w->actRefresh->trigger();
    Flush();
    EXPECT_EQ(Matrix(w), QStringList{"\"tb \" -R-- SELECT * FROM \"cw \".\"tb \""});
}

// Esc while the statements' read waits for the server: the read ends at once and quietly
// with an empty matrix, no block stays open, and once the server answers again 表示 builds it.
TEST_F(SQLCRUDTest, EscWhileTheStatementsWaitForTheServerEndsTheReadQuietly)
{
    TfrmSQLCRUD *w = Open();
    ASSERT_NE(w, nullptr);
    {
        TSlowRead slow(FDatabase, "public.pg_stat_statements");
        ASSERT_TRUE(slow.Held());
        Boxes.clear();
        ASSERT_TRUE(slow.ExpectEscEndsTheRead(w->lstCRUD, "FROM public.pg_stat_statements s",
                                              [&] { w->actRefresh->trigger(); }));
        Flush();
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
        EXPECT_EQ(w->lstCRUD->topLevelItemCount(), 0);
        EXPECT_FALSE(w->actExcel->isEnabled());
    }
    w->actRefresh->trigger();
    Flush();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    EXPECT_GT(w->lstCRUD->topLevelItemCount(), 0);
}

TEST_F(SQLCRUDTest, TheToolButtonRaisesTheOneWindowThatClosesWithItsConnection)
{
    TfrmSQLCRUD *w = Open();
    ASSERT_NE(w, nullptr);
    ExpectOneWindowClosedWithItsConnection(w, "actViewSQLCRUD", "テーブルアクセス表(&O)",
                                           {"表示(&V)", "クリア(&D)", "-", "Excel出力", "クリップボード出力"});
}

// A table named only in the text a DO block's EXECUTE runs is listed under that statement,
// with the marks of the whole statement; a table named only in another literal of the block
// (a NOTICE's text) is not. Before, the matcher read no name inside a literal and the
// dynamic DELETE had no row.
class SQLCRUDDynamicTest : public SQLCRUDTest
{
protected:
    void BeforeLogon() override
    {
        SQLCRUDTest::BeforeLogon();
        if (HasFatalFailure())
            return;
        Db("DO $$BEGIN EXECUTE 'DELETE FROM items WHERE id = ' || 7; RAISE NOTICE 'UPDATE orders'; END$$");
    }
};

TEST_F(SQLCRUDDynamicTest, ATableNamedInTheTextAnExecuteRunsIsListed)
{
    TfrmSQLCRUD *w = Open();
    ASSERT_NE(w, nullptr) << Boxes.join('\n').toStdString();
    w->actRefresh->trigger();
    Flush();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    const QString block = "DO $$BEGIN EXECUTE 'DELETE FROM items WHERE id = ' || 7; RAISE NOTICE 'UPDATE orders'; END$$";
    const QStringList rows = Matrix(w);
    EXPECT_TRUE(rows.contains("items --UD " + block)) << rows.join('\n').toStdString();
    EXPECT_FALSE(rows.contains("orders --UD " + block)) << rows.join('\n').toStdString();
}

// The view present, its module not loaded by the server: the window opens (it reads the
// statements only on 表示), and 表示 shows the server's message once; the window stays.
class SQLCRUDWithoutModuleTest : public StatementTest
{
protected:
    bool WithView() const override { return false; }
    void BeforeLogon() override
    {
        StatementTest::BeforeLogon();
        if (HasFatalFailure())
            return;
        CreateViewWithoutModule();
        Db("CREATE TABLE orders (id int)");
    }
};

TEST_F(SQLCRUDWithoutModuleTest, ShowGivesTheServersMessageOnceAndTheWindowStays)
{
    Boxes.clear();
    EXPECT_TRUE(Command("actViewSQLCRUD"));
    TfrmSQLCRUD *w = Child<TfrmSQLCRUD>();
    ASSERT_NE(w, nullptr) << Boxes.join('\n').toStdString();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    w->actRefresh->trigger();
    Flush();
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join('\n').toStdString();
    EXPECT_TRUE(Boxes.first().contains(ModuleNotLoadedMessage())) << Boxes.first().toStdString();
    EXPECT_EQ(w->lstCRUD->topLevelItemCount(), 0);
    EXPECT_EQ(Child<TfrmSQLCRUD>(), w);
    EXPECT_TRUE(w->actRefresh->isEnabled());
}

} // namespace

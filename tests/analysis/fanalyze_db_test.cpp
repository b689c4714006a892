// The ANALYZE dialog on the sandbox server, opened from the real connection window's list
// command "統計情報(&A)": table mode with its texts (quoting by UseLowerName, chosen columns),
// its three refusals, views, foreign and partitioned tables; a failing statement that keeps
// the dialog; selection mode with Esc after the first object; Esc closing the dialog.
#include "analysis/fanalyze.h"
#include "browser/objlist.h"
#include "controls/kdcomctrls.h"
#include "controls/kdstdctl.h"
#include "core/kdsub_text.h"
#include "support/combo_keys.h"
#include "support/modal.h"
#include "support/session_wait.h"
#include "support/testdb_program.h"

#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QThread>

namespace {

class AnalyzeTest : public testdb::ProgramTest
{
protected:
    void SetOptions(TkdOption &o) override
    {
        o.UpdateToCommit = true;
        o.UseLowerName = false;
    }
    void BeforeLogon() override
    {
        exec("CREATE TABLE \"Orders\" (id int, b text, gone int, c int, \"Mixed Col\" int)");
        exec("ALTER TABLE \"Orders\" DROP COLUMN gone");
        exec("INSERT INTO \"Orders\" SELECT g, 'x', g, g FROM generate_series(1, 50) g");
        exec("CREATE TABLE items (a int)");
        exec("CREATE TABLE items2 (a int)");
        exec("CREATE TABLE items3 (a int)");
        exec("CREATE TABLE part_t (k int, v int) PARTITION BY RANGE (k)");
        exec("CREATE TABLE part_t1 PARTITION OF part_t FOR VALUES FROM (0) TO (100)");
        exec("CREATE VIEW v_items AS SELECT * FROM items");
        // The server's longest name (63 bytes) in Japanese.
        exec("CREATE TABLE " + QString("受注明細").repeated(5) + "表 (\"数量 列\" int, b int)");
        // Twins whose names differ by a trailing blank or by case, tables and columns alike.
        for (const char *t : {"tw", "\"tw \"", "\"Tw\""})
            exec(QString("CREATE TABLE %1 (c int, \"c \" int, \"C\" int); INSERT INTO %1 SELECT g, g, g FROM generate_series(1, 20) g").arg(t));
    }
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        Conn->dbsMain()->setStatementObserver([this](const QString &sql) {
            if (sql.startsWith("ANALYZE"))
                Sent << sql;
            if (OnStatement)
                OnStatement(sql);
        });
    }
    void TearDown() override
    {
        if (Conn)
            Conn->dbsMain()->setStatementObserver({});
        ProgramTest::TearDown();
    }
    // Selects the named rows of the table list (or the view list) and runs the list command,
    // with `Act` run on the dialog once it is up; the dialog is closed afterwards when open.
    void RunCommand(int kind, const QStringList &names, const std::function<void(TfrmAnalyze *)> &Act)
    {
        ASSERT_TRUE(ClickTreeNode(kind));
        for (int i = 0; i < names.size(); ++i)
            ASSERT_TRUE(ClickListRow(names.at(i), i == 0 ? Qt::NoModifier : Qt::ControlModifier)) << names.at(i).toStdString();
        bool ran = false;
        OnModalDialog<TfrmAnalyze>([&ran, Act](TfrmAnalyze *d) {
            ran = true;
            Act(d);
            if (auto *still = qobject_cast<TfrmAnalyze *>(QApplication::activeModalWidget()))
                still->close();
        });
        QAction *a = Conn->Action("actAnalyze");
        ASSERT_NE(a, nullptr);
        Conn->mnuObjectClick();
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        Flush();
        EXPECT_TRUE(ran);
    }
    QString LastAnalyze(const QString &table)
    {
        return scalar("SELECT last_analyze IS NOT NULL FROM pg_stat_user_tables WHERE schemaname = " + QuoteLiteral(schema())
                      + " AND relname = " + QuoteLiteral(table));
    }
    // The columns of `table` the server holds statistics for, in name order.
    QString AnalysedColumns(const QString &table)
    {
        return scalar("SELECT string_agg('[' || attname || ']', ',' ORDER BY attname) FROM pg_stats WHERE schemaname = "
                      + QuoteLiteral(schema()) + " AND tablename = " + QuoteLiteral(table));
    }
    static QTreeWidgetItem *Column(TfrmAnalyze *d, const QString &name)
    {
        const auto hits = d->lstColumn->findItems(name, Qt::MatchExactly, 0);
        return hits.isEmpty() ? nullptr : hits.first();
    }
    QStringList Sent;
    std::function<void(const QString &)> OnStatement;
};

TEST_F(AnalyzeTest, TableModeQuotesByTheOptionAndAnalysesChosenColumns)
{
    const QString s = schema();
    RunCommand(45, {"Orders"}, [&](TfrmAnalyze *d) {
        EXPECT_TRUE(d->TableMode());
        EXPECT_EQ(d->windowTitle(), "統計情報");
        EXPECT_EQ(d->cmbTableName->currentText(), "\"Orders\"");
        EXPECT_TRUE(d->cmbTableName->isEnabled());
        EXPECT_TRUE(d->chkColumn->isEnabled());
        EXPECT_FALSE(d->lstColumn->isEnabled());

        // The option decides the quoting of both names.
        for (const bool lower : {false, true}) {
            TkdOption::Global().UseLowerName = lower;
            Boxes.clear();
            d->btnOk->click();
            EXPECT_EQ(Boxes, QStringList{"統計情報の収集が完了しました。"});
        }
        TkdOption::Global().UseLowerName = false;

        // Columns: dropped ones are not offered; the checked ones go in list order.
        d->chkColumn->click();
        EXPECT_TRUE(d->lstColumn->isEnabled());
        QStringList offered;
        for (int i = 0; i < d->lstColumn->topLevelItemCount(); ++i)
            offered << d->lstColumn->topLevelItem(i)->text(0);
        EXPECT_EQ(offered, (QStringList{"id", "b", "c", "\"Mixed Col\""}));
        Boxes.clear();
        d->btnOk->click();
        EXPECT_EQ(Boxes, QStringList{"列を指定してください。"});
        Column(d, "\"Mixed Col\"")->setCheckState(0, Qt::Checked);
        Column(d, "b")->setCheckState(0, Qt::Checked);
        Boxes.clear();
        d->btnOk->click();
        EXPECT_EQ(Boxes, QStringList{"統計情報の収集が完了しました。"});
        EXPECT_TRUE(d->isVisible()) << "table mode stays open for further tables";
        // The dialog as the user sees it, saved when VANTOR_SHOT_DIR names a folder.
        if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty())
            d->grab().save(dir + "/analyze-table-mode.png");

        // Unticking empties the column list.
        d->chkColumn->click();
        EXPECT_EQ(d->lstColumn->topLevelItemCount(), 0);
        EXPECT_FALSE(d->lstColumn->isEnabled());
    });
    EXPECT_EQ(Sent, (QStringList{"ANALYZE " + s + ".\"Orders\"", "ANALYZE \"" + s + "\".\"Orders\"",
                                 "ANALYZE " + s + ".\"Orders\" (b,\"Mixed Col\")"}));
    EXPECT_EQ(LastAnalyze("Orders"), "t");
}

TEST_F(AnalyzeTest, RefusalsViewsForeignAndPartitionedTables)
{
    const QString wrapper = testdb::uniqueName("fdw");
    exec("CREATE FOREIGN DATA WRAPPER " + wrapper);
    exec("CREATE SERVER " + wrapper + "_srv FOREIGN DATA WRAPPER " + wrapper);
    exec("CREATE FOREIGN TABLE ftab (a int) SERVER " + wrapper + "_srv");

    // A view is not among the tables: the box stays empty and nothing is sent.
    RunCommand(47, {"v_items"}, [&](TfrmAnalyze *d) {
        EXPECT_TRUE(d->TableMode());
        EXPECT_EQ(d->cmbTableName->currentText(), "");
        Boxes.clear();
        d->btnOk->click();
        EXPECT_EQ(Boxes, QStringList{"テーブルを指定してください。"});

        // The table list holds foreign tables, which the existence check refuses;
        // partitioned tables are analysed with their columns.
        const int foreign = IndexOfComboItem(d->cmbTableName, "ftab");
        ASSERT_GE(foreign, 0);
        d->cmbTableName->setCurrentIndex(foreign);
        Boxes.clear();
        d->btnOk->click();
        EXPECT_EQ(Boxes, QStringList{"指定したテーブルは存在しません。"});

        d->cmbTableName->setEditText("no_such_table");
        Boxes.clear();
        d->btnOk->click();
        EXPECT_EQ(Boxes, QStringList{"指定したテーブルは存在しません。"});

        const int part = IndexOfComboItem(d->cmbTableName, "part_t");
        ASSERT_GE(part, 0);
        d->cmbTableName->setCurrentIndex(part);
        d->chkColumn->click();
        ASSERT_NE(Column(d, "v"), nullptr) << "the partitioned table's columns are listed";
        Column(d, "v")->setCheckState(0, Qt::Checked);
        Boxes.clear();
        d->btnOk->click();
        EXPECT_EQ(Boxes, QStringList{"統計情報の収集が完了しました。"});
    });
    EXPECT_EQ(Sent, QStringList{"ANALYZE " + schema() + ".part_t (v)"});
    exec("DROP SERVER " + wrapper + "_srv CASCADE");
    exec("DROP FOREIGN DATA WRAPPER " + wrapper);
}

TEST_F(AnalyzeTest, AFailingStatementKeepsTheDialogOpen)
{
    RunCommand(45, {"Orders"}, [&](TfrmAnalyze *d) {
        d->chkColumn->click();
        ASSERT_NE(Column(d, "c"), nullptr);
        Column(d, "c")->setCheckState(0, Qt::Checked);
        // The column ticked is gone: the check before the statement says so, nothing is sent.
        exec("ALTER TABLE \"Orders\" DROP COLUMN c");
        Boxes.clear();
        d->btnOk->click();
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes.first().startsWith("統計情報の集計に失敗しました。\r\n")) << Boxes.first().toStdString();
        EXPECT_TRUE(Boxes.first().contains("列「c」はデータベースから削除されています。")) << Boxes.first().toStdString();
        EXPECT_TRUE(d->isVisible());
    });
    EXPECT_TRUE(Sent.isEmpty()) << Sent.join('|').toStdString();
}

// ANALYZE reaches the table chosen in the dialog and the columns ticked there (table mode), and
// the table of each selected row (selection mode), while another session renames the column or
// the table and makes a newcomer under the old name, committed before 開始 (the check before
// the statement refuses) or held open across it (ANALYZE waits for it and meets the newcomer:
// the check after it refuses and the statistics go back). By OID and column number: neither
// the newcomer nor the chosen one has statistics. Before, the newcomer was analysed and the
// dialog said "統計情報の収集が完了しました。".
TEST_F(AnalyzeTest, AnalyzeReachesTheChosenTableAndColumnsOrNothing)
{
    const QString s = QuoteIdentifier(schema(), true);
    int n = 0;
    for (const char *mode : {"column", "table", "selection"})
        for (const bool held : {false, true}) {
            ++n;
            SCOPED_TRACE(std::string(mode) + (held ? ", held" : ", committed"));
            const QString t = QString("az%1").arg(n);
            const QString table = s + "." + t;
            exec("CREATE TABLE " + table + " (a int, c int); INSERT INTO " + table + " SELECT g, g FROM generate_series(1, 50) g");
            exec("CREATE TABLE " + table + "x (a int)");
            const QString oid = scalar("SELECT to_regclass('" + table + "')::oid");
            const bool column = QString(mode) == "column";
            const QString rename = column ? "ALTER TABLE " + table + " RENAME COLUMN c TO c_keep"
                                          : "ALTER TABLE " + table + " RENAME TO " + t + "_keep";
            const QString newcomer = column ? "ALTER TABLE " + table + " ADD COLUMN c int DEFAULT 7"
                                            : "CREATE TABLE " + table + " AS SELECT * FROM " + s + "." + t + "_keep";
            const QString finding = column ? QString("列「c」の名前は「c_keep」に変更されています。")
                                           : "このオブジェクトの名前は「" + schema() + "." + t + "_keep」に変更されています。";
            // The tables' list read afresh: the views' node first (the fixture's view), then the tables'.
            ASSERT_TRUE(ClickTreeNode(47));
            const QStringList rows = QString(mode) == "selection" ? QStringList{t, t + "x"} : QStringList{t};
            RunCommand(45, rows, [&](TfrmAnalyze *d) {
                if (column) {
                    d->chkColumn->click();
                    ASSERT_NE(Column(d, "c"), nullptr);
                    Column(d, "c")->setCheckState(0, Qt::Checked);
                }
                bool committed = false;
                const auto other =
                    testdb::ChangedBySession(d, Conn->dbsMain()->backendPid(), held, rename, newcomer, committed);
                Boxes.clear();
                d->btnOk->click();
                if (held)
                    EXPECT_TRUE(committed);
                if (other)
                    other->Release();
                ASSERT_EQ(Boxes.size(), 1);
                EXPECT_TRUE(Boxes.first().startsWith("統計情報の集計に失敗しました。\r\n")) << Boxes.first().toStdString();
                EXPECT_TRUE(Boxes.first().contains(finding)) << Boxes.first().toStdString();
                EXPECT_TRUE(Boxes.first().contains(held ? "実行した文はすべて取り消しました。" : "何も実行しませんでした。"))
                    << Boxes.first().toStdString();
            });
            EXPECT_FALSE(Conn->dbsMain()->inTransaction());
            EXPECT_EQ(scalar("SELECT count(*) FROM pg_statistic WHERE starelid = " + oid), "0");
            EXPECT_EQ(scalar("SELECT count(*) FROM pg_statistic WHERE starelid = to_regclass('" + table + "')"), "0");
        }
}

TEST_F(AnalyzeTest, SelectionModeStopsAtEscAndKeepsTheRestSelected)
{
    OnStatement = [this](const QString &sql) {
        if (sql.startsWith("ANALYZE") && Sent.size() == 1) {
            // Esc arrives while the first object is analysed; the loop looks for it at most
            // every 50 ms.
            QCoreApplication::postEvent(QApplication::activeModalWidget(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QThread::msleep(60);
        }
    };
    RunCommand(45, {"items", "items2", "items3"}, [&](TfrmAnalyze *d) {
        EXPECT_FALSE(d->TableMode());
        EXPECT_EQ(d->cmbTableName->currentText(), "(複数選択)");
        EXPECT_FALSE(d->cmbTableName->isEnabled());
        EXPECT_FALSE(d->chkColumn->isEnabled());
        if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty())
            d->grab().save(dir + "/analyze-selection-mode.png");
        // The user's Esc reaches the dialog the user works in: the active window (a key sent
        // before the window system has activated it is not the user's route).
        ASSERT_TRUE(QTest::qWaitForWindowActive(d, 30000));
        Boxes.clear();
        d->btnOk->click();
        EXPECT_EQ(Boxes, QStringList{"統計情報の収集が完了しました。"});
    });
    EXPECT_EQ(Sent, QStringList{"ANALYZE " + schema() + ".items"});
    EXPECT_EQ(LastAnalyze("items"), "t");
    EXPECT_EQ(LastAnalyze("items2"), "f");
    QStringList selected;
    for (int row : Conn->lstObject->SelectedRows())
        selected << Conn->lstObject->Model()->Row(row).Caption;
    EXPECT_EQ(selected, (QStringList{"items2", "items3"}));
    EXPECT_EQ(Child<TfrmAnalyze>(), nullptr);
}

TEST_F(AnalyzeTest, SelectionModeFailureKeepsTheDialogAndTheListSignals)
{
    // The server fails the second table's ANALYZE: the expression of its index raises once a
    // flag is set, which the first table's ANALYZE sets (the table stands as it was: a row whose
    // object moved is the gate's, AnalyzeReachesTheChosenTableAndColumnsOrNothing).
    const QString s = QuoteIdentifier(schema(), true);
    exec("CREATE TABLE boom_flag (raised boolean); INSERT INTO boom_flag VALUES (false)");
    exec("CREATE FUNCTION boom(v int) RETURNS int LANGUAGE plpgsql IMMUTABLE AS $$BEGIN IF (SELECT raised FROM " + s
         + ".boom_flag) THEN RAISE EXCEPTION 'boom raised'; END IF; RETURN v; END$$");
    exec("INSERT INTO items2 SELECT g FROM generate_series(1, 20) g; CREATE INDEX items2_boom ON items2 (boom(a))");
    RunCommand(45, {"items", "items2"}, [&](TfrmAnalyze *d) {
        OnStatement = [this](const QString &sql) {
            if (sql.startsWith("ANALYZE") && Sent.size() == 1)
                exec("UPDATE boom_flag SET raised = true");
        };
        Boxes.clear();
        d->btnOk->click();
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes.first().startsWith("統計情報の集計に失敗しました。\r\n")) << Boxes.first().toStdString();
        EXPECT_TRUE(Boxes.first().contains("boom raised")) << Boxes.first().toStdString();
        EXPECT_TRUE(d->isVisible());
    });
    QStringList selected;
    for (int row : Conn->lstObject->SelectedRows())
        selected << Conn->lstObject->Model()->Row(row).Caption;
    EXPECT_EQ(selected, QStringList{"items2"}) << "the analysed one is deselected, the failing one stays";
    // The list's change signals are back: a click updates the status bar's selection count.
    EXPECT_FALSE(Conn->lstObject->selectionModel()->signalsBlocked());
}

TEST_F(AnalyzeTest, AJapaneseNameOfTheLongestLengthIsQuotedAndAnalysed)
{
    const QString table = QString("受注明細").repeated(5) + "表";
    ASSERT_EQ(table.toUtf8().size(), 63);
    RunCommand(45, {table}, [&](TfrmAnalyze *d) {
        EXPECT_EQ(d->cmbTableName->currentText(), table);
        d->chkColumn->click();
        ASSERT_NE(Column(d, "\"数量 列\""), nullptr);
        Column(d, "\"数量 列\"")->setCheckState(0, Qt::Checked);
        Boxes.clear();
        d->btnOk->click();
        EXPECT_EQ(Boxes, QStringList{"統計情報の収集が完了しました。"});
    });
    // A name without upper-case letters or special characters needs no quotes.
    EXPECT_EQ(Sent, QStringList{"ANALYZE " + schema() + "." + table + " (\"数量 列\")"});
    EXPECT_EQ(LastAnalyze(table), "t");
}

// Tables and columns whose names differ only by a trailing blank or by case read differently in
// the table box and the column list (as SQL writes them), and the line the user picks by what
// it shows is the one analysed: the server holds statistics for that table and column only.
TEST_F(AnalyzeTest, TwinsByABlankOrCaseReadApartAndTheOnePickedIsAnalysed)
{
    RunCommand(45, {"tw"}, [&](TfrmAnalyze *d) {
        EXPECT_EQ(d->cmbTableName->currentText(), "tw");
        QStringList twins;
        for (int i = 0; i < d->cmbTableName->count(); ++i)
            if (d->cmbTableName->itemText(i).contains("tw", Qt::CaseInsensitive))
                twins << d->cmbTableName->itemText(i);
        twins.sort();
        EXPECT_EQ(twins, (QStringList{"\"Tw\"", "\"tw \"", "tw"}));

        // The table that shows "tw " with its blank, chosen from the list, is the one analysed.
        const QString failed = combokeys::Choose(d->cmbTableName, "\"tw \"");
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        Boxes.clear();
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        EXPECT_EQ(Boxes, QStringList{"統計情報の収集が完了しました。"});

        // The columns read apart too; on table "Tw" the column "c ", picked by its line and
        // ticked with Space, is the only one analysed.
        d->chkColumn->setFocus();
        QTest::keyClick(d->chkColumn, Qt::Key_Space);
        QStringList columns;
        for (int i = 0; i < d->lstColumn->topLevelItemCount(); ++i)
            columns << d->lstColumn->topLevelItem(i)->text(0);
        EXPECT_EQ(columns, (QStringList{"c", "\"c \"", "\"C\""}));
        const QString other = combokeys::Choose(d->cmbTableName, "\"Tw\"");
        ASSERT_TRUE(other.isEmpty()) << other.toStdString();
        QTreeWidgetItem *blank = Column(d, "\"c \"");
        ASSERT_NE(blank, nullptr) << "the columns of the table chosen";
        d->lstColumn->setFocus();
        QTest::mouseClick(d->lstColumn->viewport(), Qt::LeftButton, {}, d->lstColumn->visualItemRect(blank).center());
        QTest::keyClick(d->lstColumn, Qt::Key_Space);
        ASSERT_EQ(blank->checkState(0), Qt::Checked);
        Boxes.clear();
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        EXPECT_EQ(Boxes, QStringList{"統計情報の収集が完了しました。"});
    });
    EXPECT_EQ(LastAnalyze("tw "), "t");
    EXPECT_EQ(LastAnalyze("tw"), "f");
    EXPECT_EQ(LastAnalyze("Tw"), "t");
    EXPECT_EQ(AnalysedColumns("tw "), "[C],[c],[c ]");
    EXPECT_EQ(AnalysedColumns("Tw"), "[c ]");
    EXPECT_EQ(AnalysedColumns("tw"), "");
}

TEST_F(AnalyzeTest, EscClosesTheDialogFromEveryControlAndFirstClosesTheTableList)
{
    // Esc closes the dialog from the table box (an editable combo box, which takes Esc for
    // itself) as from the other controls; with the box's list dropped down it closes the list
    // alone and the dialog stays.
    for (const char *name : {"cmbTableName", "chkColumn", "lstColumn", "btnOk"}) {
        SCOPED_TRACE(name);
        bool closed = false;
        RunCommand(45, {"Orders"}, [&](TfrmAnalyze *d) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(d, 30000));
            QPointer<TfrmAnalyze> guard(d);
            if (QLatin1String(name) == QLatin1String("lstColumn"))
                d->chkColumn->click();
            auto *control = d->findChild<QWidget *>(name);
            ASSERT_NE(control, nullptr);
            ASSERT_TRUE(control->isEnabled());
            if (control == d->cmbTableName) {
                ASSERT_TRUE(combokeys::DropDown(d->cmbTableName));
                QTest::keyClick(d->cmbTableName->view(), Qt::Key_Escape);
                combokeys::Flush();
                ASSERT_TRUE(guard && guard->isVisible()) << "Esc on the dropped-down list closed the dialog";
                EXPECT_FALSE(d->cmbTableName->view()->isVisible());
                d->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(d, 30000));
            }
            control->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return control->hasFocus(); }, 30000));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            combokeys::Flush();
            closed = !guard || !guard->isVisible();
        });
        EXPECT_TRUE(closed);
        EXPECT_EQ(Child<TfrmAnalyze>(), nullptr);
    }
}

} // namespace

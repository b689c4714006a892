// The plan frame against the sandbox server: real plans as trees, copy and workbook rows,
// errors that keep the previous plan, and a second statement refused.
#include "controls/kdcomctrls.h"
#include "core/kddialogsupport.h"
#include "frames/plan_frame.h"
#include "frames_fixture.h"
#include "platform/workbook.h"
#include "support/testdb.h"
#include "../core/msghook.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Gives each test the tables a and b and a connection form for the frame. The search path set on
// that connection lets statements name the tables without a schema.
class PlanFrameTest : public testdb::SchemaTest
{
protected:
    void SetUp() override
    {
        testdb::SchemaTest::SetUp();
        // The tests below change global options such as PasteDialog, so they are reset before each
        // test.
        ResetFrameOptions();
        Conn = std::make_unique<FakeConnForm>();
        Conn->ExecuteSQL("SET search_path TO " + schema());
        exec("CREATE TABLE a (id int, x int)");
        exec("CREATE TABLE b (id int)");
    }
    void TearDown() override
    {
        // Takes down in the reverse order of SetUp: the connection that works in the schema goes
        // before the base class finishes.
        Conn.reset();
        testdb::SchemaTest::TearDown();
    }
    // Each node as "depth:text".
    static QStringList Nodes(TfraExplan *f)
    {
        QStringList out;
        // The lambda calls itself through the reference it captures, which is why it needs a named
        // std::function. A node is written before its children, so the list shows the tree from
        // top to bottom, and starting at the invisible root gives the top items depth 0.
        std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *it, int d) {
            for (int i = 0; i < it->childCount(); ++i) {
                out << QString::number(d) + ":" + it->child(i)->text(0);
                walk(it->child(i), d + 1);
            }
        };
        walk(f->lstPlan()->invisibleRootItem(), 0);
        return out;
    }
    std::unique_ptr<FakeConnForm> Conn;
};

TEST_F(PlanFrameTest, RealPlansBecomeTrees)
{
    FrameHostForm<TfraExplan> host(Conn.get(), 47);
    TfraExplan *f = host.Frame;
    struct Case { QString sql; QStringList nodes; };
    // The first node names the kind of statement, and a plan node carries its conditions in the
    // same text. The plans are the planner's choice for empty tables that were never analyzed, so
    // adding rows or an ANALYZE could change the expected nodes.
    const Case cases[] = {
        {"SELECT * FROM a", {"0:SELECT 文", "1:Seq Scan on a"}},
        {"create table c as select * from a", {"0:CREATE TABLE AS 文", "1:Seq Scan on a"}},
        {"SELECT * FROM a WHERE x > 1", {"0:SELECT 文", "1:Seq Scan on a Filter: (x > 1)"}},
        {"SELECT * FROM a JOIN b USING (id) WHERE a.x > (SELECT max(id) FROM b)",
         // The init plan's nodes stand 2 columns off the grid of the join's own children.
         {"0:SELECT 文",
          "1:Merge Join Merge Cond: (a.id = b.id) InitPlan 1 (returns $0)",
          "2:Aggregate", "3:Seq Scan on b b_1",
          "2:Sort Sort Key: a.id", "3:Seq Scan on a Filter: (x > $0)",
          "2:Sort Sort Key: b.id", "3:Seq Scan on b"}},
        {"SELECT id, (SELECT count(*) FROM b WHERE b.id = a.id) FROM a",
         {"0:SELECT 文", "1:Seq Scan on a SubPlan 1", "2:Aggregate", "3:Seq Scan on b Filter: (id = a.id)"}},
    };
    // One frame serves all cases, so each ShowData must also replace the tree of the case before.
    for (const Case &c : cases) {
        f->SetSQL(c.sql);
        f->ShowData();
        EXPECT_EQ(Nodes(f), c.nodes) << c.sql.toStdString();
    }
    // The tree still holds the last case: top item 0 is the statement and its first child the scan
    // on a. Column 1 holds a range with "..".
    QTreeWidgetItem *scan = f->lstPlan()->topLevelItem(0)->child(0);
    EXPECT_TRUE(scan->text(1).contains(".."));
    EXPECT_FALSE(scan->text(2).isEmpty());
    EXPECT_FALSE(scan->text(3).isEmpty());
    // A fresh item gives the default text colour, so the scan must not stand out.
    EXPECT_EQ(scan->foreground(0).color(), QTreeWidgetItem().foreground(0).color());
}

TEST_F(PlanFrameTest, ErrorsKeepThePlanAndASecondStatementIsRefused)
{
    FrameHostForm<TfraExplan> host(Conn.get(), 47);
    TfraExplan *f = host.Frame;
    f->SetSQL("SELECT * FROM a");
    f->ShowData();
    const QStringList before = Nodes(f);
    f->SetSQL("SELECT * FROM nowhere");
    EXPECT_ANY_THROW(f->ShowData());
    EXPECT_EQ(Nodes(f), before);
    // EXPLAIN put before this text would cover only the SELECT, and the DROP would really run. The
    // catalog count of 1 shows that b still exists.
    f->SetSQL("SELECT 1; DROP TABLE b");
    EXPECT_ANY_THROW(f->ShowData());
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_tables WHERE tablename = 'b' AND schemaname = '" + schema() + "'"), "1");
    // The switch hides the plan and the commands without asking again.
    f->btnPlan()->setChecked(false);
    // setChecked does not emit clicked, so the handler is called by hand.
    f->btnPlanClick();
    EXPECT_FALSE(f->Button("btnCopy")->isEnabled());
    // With the switch off, ShowData must leave the first tree in place. A new plan would show a
    // scan on b instead of a.
    f->SetSQL("SELECT * FROM b");
    f->ShowData();
    EXPECT_EQ(Nodes(f), before);
}

TEST_F(PlanFrameTest, CopyAndWorkbookRows)
{
    FrameHostForm<TfraExplan> host(Conn.get(), 47);
    TfraExplan *f = host.Frame;
    // An empty tree copies an empty text and still reports success.
    TkdOption::Global().PasteDialog = false;
    {
        // The block ends this script of answers before the next one starts. With PasteDialog off,
        // only the success message needs an answer.
        ScriptedMessageBoxes boxes;
        boxes.Answer(IDOK);
        f->btnCopyClick();
        EXPECT_EQ(QApplication::clipboard()->text(), "");
        EXPECT_EQ((boxes.Shown().isEmpty() ? QString("<no box>") : boxes.Last().text), "クリップボードに出力しました。");
    }
    f->SetSQL("SELECT * FROM a WHERE x > 1");
    f->ShowData();
    TkdOption::Global().PasteDialog = true;
    ScriptedMessageBoxes boxes;
    // With PasteDialog on, a question comes before the success message. The callback ticks its
    // first item before the answer is given.
    boxes.Answer(IDYES, [](MessageBoxRequest &r) { r.items[0].Checked = true; }).Answer(IDOK);
    f->btnCopyClick();
    const QStringList lines = QApplication::clipboard()->text().split("\r\n");
    // Two nodes give two lines, and the split adds one more piece after the last line break. The
    // assertion guards the at() calls below.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0), "SELECT 文,,,");
    EXPECT_TRUE(lines.at(1).startsWith("  ┗Seq Scan on a Filter: (x > 1),0.00.."));
    EXPECT_EQ(TkdOption::Global().PasteColumn, 1);

    QTemporaryDir dir;
    const QString out = dir.path() + "/plan.xlsx";
    // The hook answers the save dialog with a path in the temporary folder. It refers to the local
    // out, so the previous hook is put back after the export.
    auto previous = SetSaveFileHook([&](const TSaveFileRequest &r) -> std::optional<QString> {
        EXPECT_TRUE(r.FileName.endsWith("EXECUTEPLAN.xlsx"));
        return out;
    });
    boxes.Answer(IDOK);
    f->btnExcelClick();
    SetSaveFileHook(previous);
    EXPECT_EQ((boxes.Shown().isEmpty() ? QString("<no box>") : boxes.Last().text), "ファイルに出力しました。");
    // Rows and columns count from 1. Row 1 holds the headings, so the statement is in row 2 and
    // the scan in row 3, indented as in the copied text.
    wb::Workbook book = wb::Workbook::open(out);
    wb::Sheet &s = book.activeSheet();
    EXPECT_EQ(s.text(1, 1), "操作");
    EXPECT_EQ(s.text(1, 3), "行数");
    EXPECT_EQ(s.text(2, 1), "SELECT 文");
    EXPECT_EQ(s.text(3, 1), "  ┗Seq Scan on a Filter: (x > 1)");
    EXPECT_EQ(s.columnWidth(1), 50);
    // The folder of the saved file is remembered with a closing slash.
    EXPECT_EQ(TkdOption::Global().ExcelDir, dir.path() + "/");
    host.show();
    QTest::qWait(50);
    const QString shots = qEnvironmentVariable("VANTOR_SCREENSHOT_DIR");
    // A picture is saved only when the variable names a folder. The wait before grabbing lets the
    // window process its events.
    if (!shots.isEmpty()) {
        f->SetSQL("SELECT * FROM a JOIN b USING (id) WHERE a.x > (SELECT max(id) FROM b)");
        f->ShowData();
        QTest::qWait(50);
        QDir().mkpath(shots);
        host.grab().save(shots + "/plan-frame.png");
    }
}

} // namespace

// The index adviser on the sandbox server, driven from the main window's tool command: the
// existing-index marks and the proposals, refused statements that never run, statements
// that change data and the user's open block left as they were, the test of a proposal
// (nothing stays, statistics kept, report written), drop and create, the hand-over opener,
// Esc on a slow statement, and hypopg as an independent check of a proposal.
#include "analysis/findexadviser.h"
#include "browser/fddlexec.h"
#include "browser/fddlpreview.h"
#include "controls/kdcodeassist.h"
#include "controls/kdcomctrls.h"
#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "core/kddialogsupport.h"
#include "core/kdopeners.h"
#include "core/kdsub_service.h"
#include "core/kdsub_start.h"
#include "core/kdsub_text.h"
#include "platform/db/dbquery.h"
#include "sqltools/fsql.h"
#include "support/options_guard.h"
#include "support/run_log_reader.h"
#include "support/session_wait.h"
#include "support/hostile_names.h"
#include "support/qstring_printer.h"
#include "support/testdb_program.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QDialog>
#include <QTimer>
#include <QTreeWidgetItem>

namespace {

class IndexAdviserTest : public testdb::ProgramTest
{
protected:
    void SetOptions(TkdOption &o) override
    {
        o.UpdateToCommit = true;
        o.ShowDDL = false;
        o.CloseDDL = true;
    }
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        exec("SET search_path TO " + QuoteIdentifier(schema(), true) + ", public");
        exec("CREATE TABLE \"Emp\" (id serial PRIMARY KEY, \"Name\" text, dept int, grade int, note text)");
        exec("INSERT INTO \"Emp\" (\"Name\", dept, grade, note) SELECT 'n' || g, g % 50, g % 7, 'x' FROM generate_series(1, 5000) g");
        exec("CREATE INDEX \"Ix_Dept\" ON \"Emp\" (dept)");
        exec("CREATE INDEX ix_grade_dept ON \"Emp\" (grade, dept)");
        exec("CREATE INDEX ix_lower ON \"Emp\" (lower(\"Name\"))");
        exec("ANALYZE \"Emp\"");
    }
    TfrmIndexAdviser *Open()
    {
        EXPECT_TRUE(Command("actToolIndexAdviser"));
        auto *w = Child<TfrmIndexAdviser>();
        EXPECT_NE(w, nullptr);
        return w;
    }
    void Analyse(TfrmIndexAdviser *w, const QString &sql)
    {
        w->txtSQL->setText(sql);
        w->txtSQL->setFocus();
        w->actExec->trigger();
        Flush();
    }
    static QTreeWidgetItem *Node(QTreeWidget *t, const QString &text)
    {
        const QList<QTreeWidgetItem *> hits = t->findItems(text, Qt::MatchExactly | Qt::MatchRecursive, 0);
        return hits.isEmpty() ? nullptr : hits.first();
    }
    // The proposal of a table's node on those columns; nullptr (with a failure) when none.
    static QTreeWidgetItem *ProposalOn(TfrmIndexAdviser *w, const QString &table, const QString &columns)
    {
        QTreeWidgetItem *node = Node(w->lstNewIndex, table);
        EXPECT_NE(node, nullptr) << table.toStdString();
        for (int i = 0; node && i < node->childCount(); ++i)
            if (node->child(i)->text(2) == columns)
                return node->child(i);
        ADD_FAILURE() << "no proposal on " << columns.toStdString();
        return nullptr;
    }
    static QStringList Row(QTreeWidgetItem *i)
    {
        QStringList r;
        for (int c = 0; c < 4; ++c)
            r << i->text(c);
        return r;
    }
    void SelectProposal(TfrmIndexAdviser *w, const QString &name)
    {
        QTreeWidgetItem *p = Node(w->lstNewIndex, name);
        ASSERT_NE(p, nullptr) << name.toStdString();
        // A modal box that closed gives the activation back to the main window.
        QApplication::setActiveWindow(Main);
        w->lstNewIndex->setFocus();
        w->lstNewIndex->setCurrentItem(p);
        p->setSelected(true);
        Flush();
    }
    QString Count(const QString &sql) { return scalar(sql); }
    // A second connection window, as the logon dialog makes it, made the main window's current
    // connection; nullptr (with the message in the failure) when the logon fails.
    TfrmObject *Logon(const QString &user, const QString &password, const QString &database, const QString &loginSchema)
    {
        const testdb::Params &p = testdb::params();
        TfrmObject *c = nullptr;
        try {
            c = TfrmObject::Create({p.host, p.port, database, loginSchema, user, password});
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
            return nullptr;
        }
        Flush();
        Main->SelectConnection(c);
        Flush();
        return c;
    }
    // The adviser opened by the main window's tool command on the current connection `c`.
    TfrmIndexAdviser *OpenOn(TkdConnForm *c)
    {
        EXPECT_TRUE(Command("actToolIndexAdviser"));
        for (QWidget *w : Main->ChildWindows())
            if (auto *a = qobject_cast<TfrmIndexAdviser *>(w); a && a->OwnerForm() == c) {
                // The field keeps what an earlier window stored; these tests want two columns.
                a->txtColCount->setText("2");
                return a;
            }
        ADD_FAILURE() << "no adviser on that connection";
        return nullptr;
    }
    // Answers the DDL preview the next command shows (a failure and a closed box when none).
    static void AnswerPreview(std::function<void(TfrmDDLPreview *)> act)
    {
        QTimer::singleShot(0, [act] {
            auto *preview = qobject_cast<TfrmDDLPreview *>(QApplication::activeModalWidget());
            if (!preview) {
                ADD_FAILURE() << "no preview shown";
                if (QApplication::activeModalWidget())
                    QApplication::activeModalWidget()->close();
                return;
            }
            act(preview);
        });
    }
    // Runs `whenWaiting` once the program's session waits in the server (on a lock or in a
    // sleep), polling from inside the command's wait as the user's second session would.
    void WhenTheSessionWaits(int pid, const QString &waitType, std::function<void()> whenWaiting)
    {
        testdb::WhenSessionWaits(Main, pid, waitType, std::move(whenWaiting));
    }
    // How many relations of that name the test's schema holds (other tests run at the same
    // time in schemas of their own).
    QString Relations(const QString &name)
    {
        return scalar("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = "
                      + QuoteLiteral(schema()) + " AND c.relname = " + QuoteLiteral(name));
    }
};

TEST_F(IndexAdviserTest, MarksUsedIndexesAndProposesForTheConditions)
{
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "インデックスアドバイザ - " + Conn->Identity());
    EXPECT_FALSE(w->actExec->isEnabled()) << "an empty editor has nothing to analyse";
    Analyse(w, "SELECT * FROM \"Emp\" e WHERE e.dept = 3 AND grade = 2 AND note = 'x'");
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    QTreeWidgetItem *table = Node(w->lstIndex, "Emp");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->childCount(), 4);
    QStringList used;
    for (const TPlanIndex &i : w->UsedIndexes()) {
        EXPECT_EQ(i.Schema, schema()) << i.Name.toStdString();
        used << i.Name;
    }
    ASSERT_FALSE(used.isEmpty()) << "the plan uses an index";
    for (const QString &name : {QStringLiteral("Ix_Dept"), QStringLiteral("ix_grade_dept"), QStringLiteral("Emp_pkey"), QStringLiteral("ix_lower")}) {
        QTreeWidgetItem *i = Node(w->lstIndex, name);
        ASSERT_NE(i, nullptr) << name.toStdString();
        EXPECT_EQ(i->text(3), used.contains(name) ? "使用" : "未使用") << name.toStdString();
        EXPECT_EQ(i->foreground(0).color() == Qt::red, !used.contains(name)) << "only unused indexes are red";
        EXPECT_EQ(i->data(0, Qt::UserRole + 1).toString(), schema());
    }
    EXPECT_EQ(Row(Node(w->lstIndex, "ix_lower")), (QStringList{"ix_lower", "NONUNIQUE INDEX", "lower(\"Name\")", Node(w->lstIndex, "ix_lower")->text(3)}));
    EXPECT_EQ(Node(w->lstIndex, "Emp_pkey")->text(1), "UNIQUE INDEX");

    // dept, grade, note with ColCount 2: (dept, grade), (grade, note), (note, dept).
    QTreeWidgetItem *ptable = Node(w->lstNewIndex, "Emp");
    ASSERT_NE(ptable, nullptr);
    ASSERT_EQ(ptable->childCount(), 3);
    EXPECT_EQ(Row(ptable->child(0)), (QStringList{"IDX_Emp", "NONUNIQUE INDEX", "dept, grade", "未作成"}));
    EXPECT_EQ(Row(ptable->child(1)), (QStringList{"IDX_Emp2", "NONUNIQUE INDEX", "grade, note", "未作成"}));
    EXPECT_EQ(Row(ptable->child(2)), (QStringList{"IDX_Emp3", "NONUNIQUE INDEX", "note, dept", "未作成"}));

    // ColCount 1: dept alone is covered by "Ix_Dept", drawn grey and not creatable.
    w->txtColCount->setText("1");
    Analyse(w, "SELECT * FROM \"Emp\" WHERE dept = 3");
    QTreeWidgetItem *covered = Node(w->lstNewIndex, "Ix_Dept");
    ASSERT_NE(covered, nullptr);
    EXPECT_EQ(Row(covered), (QStringList{"Ix_Dept", "NONUNIQUE INDEX", "dept", "作成済"}));
    EXPECT_EQ(covered->foreground(0).color(), QColor(Qt::gray));
    w->lstNewIndex->setFocus();
    w->lstNewIndex->setCurrentItem(covered);
    Flush();
    EXPECT_FALSE(w->actCreate->isEnabled());
    EXPECT_FALSE(w->actTest->isEnabled());
    EXPECT_FALSE(w->actNameChange->isEnabled());
}

TEST_F(IndexAdviserTest, QualifiedAndMissingTables)
{
    exec("CREATE VIEW v_emp AS SELECT * FROM \"Emp\"");
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    Analyse(w, "SELECT * FROM " + QuoteIdentifier(schema(), true) + ".\"Emp\" WHERE grade = 1");
    EXPECT_NE(Node(w->lstIndex, schema() + ".Emp"), nullptr) << "a qualified table shows schema.table";
    EXPECT_NE(Node(w->lstNewIndex, schema() + ".Emp"), nullptr);

    // A partitioned table is a table of the statement; its partitioned index is listed.
    exec("CREATE TABLE part_t (k int, v int) PARTITION BY RANGE (k)");
    exec("CREATE TABLE part_t1 PARTITION OF part_t FOR VALUES FROM (0) TO (100)");
    exec("CREATE INDEX part_k ON part_t (k)");
    Analyse(w, "SELECT * FROM part_t WHERE v = 1 AND k = 2");
    ASSERT_NE(Node(w->lstIndex, "part_t"), nullptr);
    EXPECT_NE(Node(w->lstIndex, "part_k"), nullptr);
    EXPECT_NE(Node(w->lstNewIndex, "IDX_part_t"), nullptr);

    Boxes.clear();
    Analyse(w, "SELECT * FROM v_emp WHERE grade = 1");
    EXPECT_EQ(Boxes, QStringList{"対象のテーブルが見つかりません。"});
    EXPECT_EQ(w->lstIndex->topLevelItemCount(), 0);
    EXPECT_EQ(w->lstNewIndex->topLevelItemCount(), 0);
}

TEST_F(IndexAdviserTest, RefusedAndFailingStatementsRunNothingAndKeepTheTrees)
{
    exec("CREATE TABLE seq_t (id serial, v int)");
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    Analyse(w, "SELECT * FROM \"Emp\" WHERE grade = 1");
    ASSERT_EQ(w->lstIndex->topLevelItemCount(), 1);
    const QString before = Count("SELECT last_value || is_called::text FROM seq_t_id_seq");
    struct Case { QString sql; QString message; };
    const QList<Case> cases{
        {"INSERT INTO seq_t (v) VALUES (1)", "この SQL を解析することが出来ません。"},
        {"SELECT nextval('seq_t_id_seq') INTO TEMP x", "この SQL を解析することが出来ません。"},
        {"SELECT grade AS create FROM \"Emp\"", "この SQL を解析することが出来ません。"},
        {"SELECT * FROM no_such_table", "relation \"no_such_table\" does not exist"},
        {"SELEC * FROM \"Emp\"", "この SQL を解析することが出来ません。"},
        {"SELECT * FROM \"Emp\" WHERE grade = = 1", "syntax error"},
        {"SELECT 1 FROM \"Emp\"; DELETE FROM \"Emp\"", QString()},
    };
    for (const Case &c : cases) {
        Boxes.clear();
        Analyse(w, c.sql);
        ASSERT_FALSE(Boxes.isEmpty()) << c.sql.toStdString();
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(Boxes.last().contains(c.message)) << c.sql.toStdString() << ": " << Boxes.last().toStdString();
        }
        EXPECT_EQ(w->lstIndex->topLevelItemCount(), 1) << c.sql.toStdString();
    }
    EXPECT_EQ(Count("SELECT last_value || is_called::text FROM seq_t_id_seq"), before) << "the INSERT never ran";
    EXPECT_EQ(Count("SELECT count(*) FROM \"Emp\""), "5000");
}

TEST_F(IndexAdviserTest, DeleteIsAnalysedAndTestedWithoutLosingRowsOrTheUsersBlock)
{
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    db::Connection *c = Conn->dbsMain();
    // The user's own pending work in an open block.
    c->execute("BEGIN");
    c->execute("INSERT INTO \"Emp\" (\"Name\", dept, grade) VALUES ('pending', 99, 99)");
    Analyse(w, "DELETE FROM \"Emp\" WHERE grade = 3 AND note = 'x'");
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    SelectProposal(w, "IDX_Emp");
    ASSERT_TRUE(w->actTest->isEnabled());
    const QString analysed = Count("SELECT coalesce(last_analyze::text, '') FROM pg_stat_user_tables WHERE relid = '\"Emp\"'::regclass");
    Answers = {IDYES, IDOK};
    w->btnTest->click();
    Flush();
    ASSERT_GE(Boxes.size(), 2) << Boxes.join('\n').toStdString();
    EXPECT_TRUE(Boxes.at(1).contains("【テスト結果】")) << Boxes.join('\n').toStdString();
    EXPECT_TRUE(c->inTransaction()) << "the user's block is still open";
    EXPECT_EQ(c->execute("SELECT 1"), 1);
    db::Query q(c);
    q.setSql("SELECT count(*) FROM \"Emp\"");
    q.open();
    EXPECT_EQ(q.valueString(0, 0), "5001") << "no row deleted, the pending insert kept";
    q.close();
    c->execute("ROLLBACK");
    EXPECT_EQ(Count("SELECT count(*) FROM \"Emp\""), "5000");
    EXPECT_EQ(Relations("IDX_Emp"), "0") << "the tested index is gone";
    // ANALYZE ran inside the user's block and was rolled back with it; outside a block it stays.
    Boxes.clear();
    Answers = {IDYES, IDOK};
    SelectProposal(w, "IDX_Emp");
    w->btnTest->click();
    Flush();
    EXPECT_FALSE(c->inTransaction());
    EXPECT_TRUE(testdb::ProgramTest::WaitFor([&] {
        return Count("SELECT coalesce(last_analyze::text, '') FROM pg_stat_user_tables WHERE relid = '\"Emp\"'::regclass") != analysed;
    }, 5000)) << "last_analyze moved";
    EXPECT_EQ(Count("SELECT count(*) FROM \"Emp\""), "5000");
    EXPECT_EQ(Relations("IDX_Emp"), "0");
}

TEST_F(IndexAdviserTest, TestReportIsWrittenWithTheWholeStatement)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("report.txt");
    auto previous = SetSaveFileHook([&](const TSaveFileRequest &r) -> std::optional<QString> {
        EXPECT_TRUE(r.FileName.startsWith("Index_Adviser_"));
        return file;
    });
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    Analyse(w, "SELECT *\nFROM \"Emp\"\nWHERE note = 'y'");
    SelectProposal(w, "IDX_Emp");
    Answers = {IDYES};
    OnBox = [](MessageBoxRequest &r) {
        if (r.kind == MessageBoxRequest::Kind::CheckMessage && !r.items.isEmpty())
            r.items[0].Checked = true;
    };
    w->btnTest->click();
    Flush();
    OnBox = nullptr;
    SetSaveFileHook(previous);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << Boxes.join('\n').toStdString();
    const QStringList lines = DecodeAnsiFileText(f.readAll()).split("\r\n");
    ASSERT_GE(lines.size(), 14);
    EXPECT_EQ(lines.mid(0, 4), (QStringList{"[ SQL ]", "SELECT *", "FROM \"Emp\"", "WHERE note = 'y'"}));
    EXPECT_EQ(lines.at(6), "CREATE INDEX \"IDX_Emp\" ON Emp(note)");
    EXPECT_TRUE(lines.contains("[ インデックス作成後 ]"));
    EXPECT_TRUE(lines.at(lines.size() - 2).startsWith("Total runtime: ")) << lines.join('|').toStdString();
    const int after = int(lines.indexOf("[ インデックス作成後 ]"));
    EXPECT_TRUE(lines.mid(after).join('\n').contains("IDX_Emp")) << "the after-plan uses the proposed index";
}

// テスト's question and result boxes take the keyboard as real boxes do (a window of their own,
// active and focused): the proposal's buttons keep their state while the boxes show, and once
// they closed 作成 builds the proposal. Before, a box taking the focus disabled テスト and 作成,
// the focus could not come back to the disabled button, and 作成 stayed disabled with the
// proposal still selected.
TEST_F(IndexAdviserTest, CreateStaysUsableAfterTheTestsBoxesClose)
{
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    Analyse(w, "SELECT * FROM \"Emp\" WHERE note = 'y'");
    SelectProposal(w, "IDX_Emp");
    w->btnTest->setFocus();
    Flush();
    ASSERT_TRUE(w->btnCreate->isEnabled());
    QList<bool> createEnabled;
    OnBox = [&](MessageBoxRequest &) {
        QDialog box;
        auto *ok = new QPushButton(QStringLiteral("OK"), &box);
        box.show();
        QApplication::setActiveWindow(&box);
        ok->setFocus();
        QCoreApplication::processEvents();
        createEnabled << w->btnCreate->isEnabled();
        box.hide();
        QApplication::setActiveWindow(Main);
        QCoreApplication::processEvents();
    };
    Answers = {IDYES, IDOK};
    w->btnTest->click();
    Flush();
    OnBox = nullptr;
    EXPECT_EQ(createEnabled, (QList<bool>{true, true})) << Boxes.join('\n').toStdString();
    EXPECT_EQ(Relations("IDX_Emp"), "0") << "the test leaves no index";
    ASSERT_TRUE(w->btnCreate->isEnabled());
    w->btnCreate->click();
    Flush();
    EXPECT_EQ(Relations("IDX_Emp"), "1");
}

TEST_F(IndexAdviserTest, DropAsksAndCreateBuildsTheProposal)
{
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    Analyse(w, "SELECT * FROM \"Emp\" WHERE note = 'y'");
    QTreeWidgetItem *ix = Node(w->lstIndex, "ix_grade_dept");
    ASSERT_NE(ix, nullptr);
    w->lstIndex->setFocus();
    w->lstIndex->setCurrentItem(ix);
    Answers = {IDNO};
    Key(Qt::Key_Delete);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes.first(), "このインデックスが他のSQLで使用される場合もありますが、\nインデックスを削除しますか？");
    EXPECT_EQ(Relations("ix_grade_dept"), "1");
    Boxes.clear();
    Answers = {IDYES, IDOK};
    w->lstIndex->setCurrentItem(Node(w->lstIndex, "ix_grade_dept"));
    Key(Qt::Key_Delete);
    EXPECT_EQ(Boxes.last(), "インデックスが削除されました。");
    EXPECT_EQ(Relations("ix_grade_dept"), "0");
    EXPECT_EQ(Node(w->lstIndex, "ix_grade_dept"), nullptr) << "analysed again";

    // Create (ShowDDL off): the index lands in the table's schema; the new analysis covers it.
    Boxes.clear();
    SelectProposal(w, "IDX_Emp");
    w->btnCreate->click();
    Flush();
    EXPECT_EQ(Relations("IDX_Emp"), "1") << "created in the table's schema";
    QTreeWidgetItem *created = Node(w->lstIndex, "IDX_Emp");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->text(3), "使用");
    EXPECT_EQ(Node(w->lstNewIndex, "IDX_Emp")->text(3), "作成済");
}

// A slow statement on a table whose name is of mixed case and holds a blank, with columns of
// the same kind, written bare, quoted, qualified and with a quoted alias: the adviser reads the
// names as the server does, finds the table by its real name, proposes the conditions'
// columns (the alias-qualified ones too), and 作成 builds the proposal on that table, on those
// columns; a table "CamelCase" is found as well.
TEST_F(IndexAdviserTest, AMixedCaseTableNameWithABlankGetsItsProposals)
{
    exec("CREATE TABLE \"Order Lines\" (id int, \"Unit Price\" int, qty int, \"Note, x\" text)");
    exec("INSERT INTO \"Order Lines\" SELECT g, g % 1000, g % 7, 'n' FROM generate_series(1, 20000) g");
    exec("CREATE TABLE \"CamelCase\" (\"Id\" int, v int)");
    exec("ANALYZE \"Order Lines\"");
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    w->txtColCount->setText("2");
    const QString qs = QuoteIdentifier(schema(), true);
    struct Case { QString sql; QString node; QStringList rows; };
    const Case cases[] = {
        {"SELECT * FROM \"Order Lines\" WHERE \"Unit Price\" = 7 AND qty = 3", "Order Lines",
         {"IDX_Order Lines", "NONUNIQUE INDEX", "Unit Price, qty", "未作成"}},
        {"SELECT * FROM " + qs + ".\"Order Lines\" AS \"O L\" WHERE \"O L\".qty = 3 AND \"O L\".\"Unit Price\" = 7",
         schema() + ".Order Lines", {"IDX_Order Lines", "NONUNIQUE INDEX", "qty, Unit Price", "未作成"}},
        {"SELECT * FROM \"Order Lines\" ol WHERE ol.\"Note, x\" = 'y' AND ol.QTY = 2", "Order Lines",
         {"IDX_Order Lines", "NONUNIQUE INDEX", "Note, x, qty", "未作成"}},
        {"UPDATE \"CamelCase\" SET v = 1 WHERE \"Id\" = 4", "CamelCase", {"IDX_CamelCase", "NONUNIQUE INDEX", "Id", "未作成"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        Boxes.clear();
        Analyse(w, c.sql);
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
        EXPECT_NE(Node(w->lstIndex, c.node), nullptr);
        QTreeWidgetItem *table = Node(w->lstNewIndex, c.node);
        ASSERT_NE(table, nullptr);
        ASSERT_GE(table->childCount(), 1);
        EXPECT_EQ(Row(table->child(0)), c.rows);
    }
    // 作成 of the proposal on a column whose name holds ", ": the index is on the table, on
    // exactly the two columns.
    Analyse(w, cases[2].sql);
    SelectProposal(w, "IDX_Order Lines");
    w->btnCreate->click();
    Flush();
    EXPECT_EQ(Count("SELECT string_agg(a.attname, '|' ORDER BY k.n) FROM pg_index i"
                    " JOIN pg_class c ON c.oid = i.indexrelid AND c.relname = 'IDX_Order Lines'"
                    " CROSS JOIN unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, n)"
                    " JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum"
                    " WHERE i.indrelid = " + QuoteLiteral(qs + ".\"Order Lines\"") + "::regclass"),
              "Note, x|qty");
}

// Tables and columns named with line breaks, "*/", "/*", "--", ";", quotes, "$$" and
// backslashes: the adviser's test (its index made and the plan read in a level rolled back)
// and 作成 write every name as a name; the index made is named exactly as proposed, the victim
// keeps its rows and the server recorded no statement on it.
TEST_F(IndexAdviserTest, HostileNamesInTheTestAndTheCreateStayNames)
{
    const testdb::StatementStatsLock statistics; // no reset falls between the statements and their count
    const QString victim = QuoteIdentifier(schema(), false) + "." + "victim";
    exec("CREATE TABLE victim (a int); INSERT INTO victim VALUES (1), (2), (3)");
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    w->txtColCount->setText("2");
    for (const QString &n : testdb::hostileNames(victim)) {
        SCOPED_TRACE(n.toStdString());
        const QString q = QuoteIdentifier(n, true);
        exec("CREATE TABLE " + q + " (id int, " + q + " int, note text)");
        exec("INSERT INTO " + q + " SELECT g, g % 100, 'n' FROM generate_series(1, 2000) g");
        exec("ANALYZE " + q);
        Boxes.clear();
        Analyse(w, "SELECT * FROM " + q + " WHERE " + q + " = 7 AND note = 'x'");
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
        SelectProposal(w, "IDX_" + n);
        ASSERT_TRUE(w->actTest->isEnabled());
        Answers = {IDYES, IDOK};
        w->btnTest->click();
        Flush();
        ASSERT_GE(Boxes.size(), 2) << Boxes.join('\n').toStdString();
        EXPECT_TRUE(Boxes.at(1).contains("【テスト結果】")) << Boxes.join('\n').toStdString();
        EXPECT_EQ(Relations("IDX_" + n), "0") << "the tested index is gone";
        Boxes.clear();
        SelectProposal(w, "IDX_" + n);
        w->btnCreate->click();
        Flush();
        EXPECT_EQ(Relations("IDX_" + n), "1") << Boxes.join('\n').toStdString();
    }
    EXPECT_EQ(Count("SELECT count(*) FROM victim"), "3");
    EXPECT_EQ(testdb::statementsOn(victim), "0");
}

// Names in the statement read as the server reads them: a column named by blanks alone is a
// column (it was skipped as if empty); a full-width column written bare is that column, never
// folded to another; 作成 makes the index on exactly those columns.
TEST_F(IndexAdviserTest, AColumnNamedByBlanksGetsItsProposal)
{
    exec("CREATE TABLE pt (\" \" int, \"ＰＴ\" int, \"ｐｔ\" int)");
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    w->txtColCount->setText("2");
    Boxes.clear();
    Analyse(w, "SELECT * FROM pt WHERE \" \" = 1 AND ＰＴ = 2");
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    QTreeWidgetItem *table = Node(w->lstNewIndex, "pt");
    ASSERT_NE(table, nullptr);
    ASSERT_GE(table->childCount(), 1);
    EXPECT_EQ(Row(table->child(0)), (QStringList{"IDX_pt", "NONUNIQUE INDEX", " , ＰＴ", "未作成"}));
    SelectProposal(w, "IDX_pt");
    w->btnCreate->click();
    Flush();
    EXPECT_EQ(Count("SELECT string_agg(a.attname, '|' ORDER BY k.n) FROM pg_index i"
                    " JOIN pg_class c ON c.oid = i.indexrelid AND c.relname = 'IDX_pt'"
                    " CROSS JOIN unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, n)"
                    " JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum"
                    " WHERE i.indrelid = " + QuoteLiteral(QuoteIdentifier(schema(), true) + ".pt") + "::regclass"),
              " |ＰＴ");
}

TEST_F(IndexAdviserTest, RenameAsksAgainForBlankOrTooLongNames)
{
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    Analyse(w, "SELECT * FROM \"Emp\" WHERE note = 'y'");
    SelectProposal(w, "IDX_Emp");
    QStringList answers{"   ", QString(64, 'n'), " \"x\" ON t "};
    OnBox = [&](MessageBoxRequest &r) {
        if (r.kind == MessageBoxRequest::Kind::Input && !answers.isEmpty())
            r.value = answers.takeFirst();
    };
    w->actNameChange->trigger();
    Flush();
    OnBox = nullptr;
    EXPECT_EQ(Requests.size(), 3u);
    QTreeWidgetItem *p = Node(w->lstNewIndex, " \"x\" ON t ");
    ASSERT_NE(p, nullptr);
    // The typed name is a name: created as it stands, quoted.
    w->lstNewIndex->setCurrentItem(p);
    w->btnCreate->click();
    Flush();
    EXPECT_EQ(Relations(" \"x\" ON t "), "1") << Boxes.join(QLatin1Char(10)).toStdString();
}

TEST_F(IndexAdviserTest, BindVariablesStopFirstThenRun)
{
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    Analyse(w, "SELECT * FROM \"Emp\" WHERE dept = :d AND grade = :g");
    EXPECT_TRUE(w->grdParam->isVisible());
    EXPECT_EQ(w->lstIndex->topLevelItemCount(), 0) << "the first run stops for the values";
    EXPECT_EQ(Main->StatusText(2), "バインド変数値を入力して下さい。");
    w->grdParam->SetCells(1, 1, "3");
    w->grdParam->SetCells(2, 1, "integer");
    w->grdParam->SetCells(1, 2, "2");
    w->grdParam->SetCells(2, 2, "integer");
    w->actExec->trigger();
    Flush();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    EXPECT_EQ(w->lstIndex->topLevelItemCount(), 1);
    // A renamed variable empties its value and asks again.
    Analyse(w, "SELECT * FROM \"Emp\" WHERE dept = :d AND grade = :h");
    EXPECT_EQ(w->grdParam->Cells(1, 2), "");
    EXPECT_EQ(w->grdParam->Cells(1, 1), "3");
}

TEST_F(IndexAdviserTest, ColCountZeroAndTheHistoryKeepTheEditedText)
{
    QTemporaryDir dir;
    testsupport::TOptionsGuard options;
    TkdOption::Global().TempDir = dir.path() + "/";
    TkdOption::Global().SQLBuf = 32;
    SQLHistoryList().clear();
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    w->txtColCount->setText("0");
    EXPECT_EQ(Boxes, QStringList{"作成するインデックス列の上限数は1以上の整数で入力して下さい。"});
    Boxes.clear();
    Analyse(w, "SELECT * FROM \"Emp\" WHERE grade = 1");
    EXPECT_EQ(Boxes, QStringList{"作成するインデックス列の上限数は1以上の整数で入力して下さい。"});
    EXPECT_EQ(w->lstIndex->topLevelItemCount(), 0) << "nothing ran";
    w->txtColCount->setText("2");

    Boxes.clear();
    Analyse(w, "SELECT 1 FROM \"Emp\"");
    EXPECT_EQ(w->FLog, 0);
    // A modified text is recorded before the history moves.
    w->txtSQL->setText("SELECT 2 FROM \"Emp\"");
    w->txtSQL->setModified(true);
    w->actPrev->trigger();
    Flush();
    EXPECT_EQ(SQLHistoryList().size(), 2);
    EXPECT_EQ(w->FLog, 1);
    EXPECT_EQ(w->txtSQL->text(), "SELECT 1 FROM \"Emp\"");
    w->actNext->trigger();
    Flush();
    EXPECT_EQ(w->txtSQL->text(), "SELECT 2 FROM \"Emp\"");
    w->actNext->trigger();
    Flush();
    EXPECT_EQ(w->txtSQL->text(), "") << "past the newest entry the editor is empty";
    EXPECT_EQ(w->FLog, -1);

    TkdOption::Global().SQLBuf = 0;
    Analyse(w, "SELECT 3 FROM \"Emp\"");
    EXPECT_EQ(SQLHistoryList().size(), 2) << "recording off";
    EXPECT_EQ(w->FLog, -1);
    SQLHistoryList().clear();
}

TEST_F(IndexAdviserTest, OpenerWithStatementAnalysesAtOnceAndEscCancels)
{
    TOpenerArgs args;
    args.Owner = Conn;
    args.Values = {{"SQL", "SELECT * FROM \"Emp\" WHERE grade = 4"}, {"Run", true}};
    kdopeners::Open(QStringLiteral("TfrmIndexAdviser"), args);
    Flush();
    auto *w = Child<TfrmIndexAdviser>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->lstIndex->topLevelItemCount(), 1);
    // Normalised constants arrive as variables: the grid asks for them.
    args.Values = {{"SQL", "SELECT * FROM \"Emp\" WHERE grade = $1"}, {"Run", true}};
    auto *second = qobject_cast<TfrmIndexAdviser *>(kdopeners::Open(QStringLiteral("TfrmIndexAdviser"), args));
    Flush();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, w) << "several windows on one connection";
    EXPECT_EQ(second->txtSQL->text(), "SELECT * FROM \"Emp\" WHERE grade = :p1");
    EXPECT_EQ(second->grdParam->Cells(0, 1), "p1");
    EXPECT_EQ(second->lstIndex->topLevelItemCount(), 0);
    second->CloseWindow();
    Flush();

    w->txtSQL->setText("SELECT * FROM \"Emp\" WHERE grade = 4 AND pg_sleep(30) IS NOT NULL");
    w->txtSQL->setFocus();
    // Esc once the statement sleeps in the server.
    WhenTheSessionWaits(Conn->dbsMain()->backendPid(), "Timeout", [] {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow(), Qt::Key_Escape);
    });
    QElapsedTimer t;
    t.start();
    w->actExec->trigger();
    Flush();
    EXPECT_LT(t.elapsed(), 30000) << "the statement's 30 s ran out";
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_EQ(w->lstIndex->topLevelItemCount(), 1) << "trees unchanged";
    EXPECT_FALSE(Conn->dbsMain()->inTransaction());
}

TEST_F(IndexAdviserTest, HypotheticalIndexConfirmsTheProposal)
{
    // In public, once for the database; the lock keeps tests that run at the same time from
    // creating it twice.
    exec("BEGIN; SELECT pg_advisory_xact_lock(383838); CREATE EXTENSION IF NOT EXISTS hypopg SCHEMA public; COMMIT");
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    w->txtColCount->setText("1");
    Analyse(w, "SELECT * FROM \"Emp\" WHERE note = 'y'");
    QTreeWidgetItem *p = Node(w->lstNewIndex, "IDX_Emp");
    ASSERT_NE(p, nullptr);
    const QString columns = p->text(2);
    EXPECT_EQ(columns, "note");
    scalar("SELECT indexname FROM hypopg_create_index('CREATE INDEX ON " + QuoteIdentifier(schema(), true) + ".\"Emp\" (" + columns + ")')");
    // The plan, every line, from the test's own session (where the hypothetical index lives).
    exec("CREATE FUNCTION pg_temp.plan_of(q text) RETURNS text LANGUAGE plpgsql AS $$DECLARE r text; s text := ''; "
         "BEGIN FOR r IN EXECUTE 'EXPLAIN ' || q LOOP s := s || r || chr(10); END LOOP; RETURN s; END$$");
    const QString plan = scalar("SELECT pg_temp.plan_of($q$SELECT * FROM \"Emp\" WHERE note = 'y'$q$)");
    EXPECT_TRUE(plan.contains("btree_") ) << plan.toStdString();
    scalar("SELECT hypopg_reset()");
}

} // namespace

namespace {

// An existing index on a proposal's columns is shown as that proposal (作成済, greyed, 作成 and
// テスト off) only when the planner can use it for the statement. A partial index whose
// predicate the condition does not imply, and a hash index under a range condition, leave
// the proposal 未作成; the same indexes count where the plan takes them. hypopg judges each
// case on its own: for a 未作成 proposal the planner takes the hypothetical btree and not the
// existing index, for a 作成済 one it takes the existing index.
TEST_F(IndexAdviserTest, AnExistingIndexCoversAProposalOnlyWhereThePlannerCanUseIt)
{
    exec("BEGIN; SELECT pg_advisory_xact_lock(383838); CREATE EXTENSION IF NOT EXISTS hypopg SCHEMA public; COMMIT");
    exec("CREATE TABLE \"請求書\" (id serial PRIMARY KEY, \"支払期限\" date, \"入金済\" boolean NOT NULL, note text)");
    exec("INSERT INTO \"請求書\" (\"支払期限\", \"入金済\", note) SELECT DATE '2000-01-01' + g % 9000, g % 20 <> 0, 'x' "
         "FROM generate_series(1, 20000) g");
    exec("INSERT INTO \"請求書\" (\"支払期限\", \"入金済\", note) SELECT DATE '1999-12-01' + g, g % 2 = 0, 'y' FROM generate_series(1, 6) g");
    exec("CREATE INDEX \"請求書_未入金\" ON \"請求書\" (\"支払期限\") WHERE NOT \"入金済\"");
    exec("CREATE TABLE orders (id serial PRIMARY KEY, order_date date, status text)");
    exec("INSERT INTO orders (order_date, status) SELECT DATE '2020-01-01' + g % 3000, CASE WHEN g % 10 = 0 THEN 'open' ELSE 'closed' END "
         "FROM generate_series(1, 20000) g");
    exec("CREATE INDEX orders_open_date ON orders (order_date) WHERE status = 'open'");
    exec("CREATE TABLE customers (id serial PRIMARY KEY, email text)");
    exec("INSERT INTO customers (email) SELECT 'user' || g || '@example.com' FROM generate_series(1, 20000) g");
    exec("CREATE INDEX customers_email_hash ON customers USING hash (email)");
    exec("ANALYZE \"請求書\"; ANALYZE orders; ANALYZE customers");
    exec("CREATE FUNCTION pg_temp.plan_of(q text) RETURNS text LANGUAGE plpgsql AS $$DECLARE r text; s text := ''; "
         "BEGIN FOR r IN EXECUTE 'EXPLAIN ' || q LOOP s := s || r || chr(10); END LOOP; RETURN s; END$$");

    struct Case {
        const char *what;
        QString sql, table, columns, existing;
        bool covered;
    };
    const QList<Case> cases = {
        {"a partial index whose predicate the DELETE does not imply",
         "DELETE FROM \"請求書\" WHERE \"支払期限\" < DATE '2000-01-01'", "請求書", "支払期限", "請求書_未入金", false},
        {"a partial index on the column for another status", "SELECT * FROM orders WHERE order_date = DATE '2021-01-01'", "orders",
         "order_date", "orders_open_date", false},
        {"a hash index under a range condition", "SELECT * FROM customers WHERE email > 'zz'", "customers", "email",
         "customers_email_hash", false},
        {"the partial index where the condition implies its predicate",
         "SELECT * FROM \"請求書\" WHERE NOT \"入金済\" AND \"支払期限\" < DATE '2000-01-01'", "請求書", "支払期限", "請求書_未入金", true},
        {"the hash index under an equality", "SELECT * FROM customers WHERE email = 'user5@example.com'", "customers", "email",
         "customers_email_hash", true},
    };
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    w->txtColCount->setText("1");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The planner's own judgement, independent of the window.
        const QString before = scalar("SELECT pg_temp.plan_of(" + QuoteLiteral(c.sql) + ")");
        EXPECT_EQ(before.contains(c.existing), c.covered) << before.toStdString();
        scalar("SELECT indexname FROM hypopg_create_index(" + QuoteLiteral("CREATE INDEX ON " + QuoteIdentifier(schema(), true) + "."
                                                                              + QuoteIdentifier(c.table, true) + " ("
                                                                              + QuoteIdentifier(c.columns, true) + ")")
               + ")");
        const QString hypothetical = scalar("SELECT pg_temp.plan_of(" + QuoteLiteral(c.sql) + ")");
        scalar("SELECT hypopg_reset()");
        if (!c.covered)
            EXPECT_TRUE(hypothetical.contains("btree_")) << "the planner takes the proposal: " << hypothetical.toStdString();

        Boxes.clear();
        Analyse(w, c.sql);
        ASSERT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
        QTreeWidgetItem *existing = Node(w->lstIndex, c.existing);
        ASSERT_NE(existing, nullptr);
        EXPECT_EQ(existing->text(3), c.covered ? "使用" : "未使用");
        QTreeWidgetItem *proposal = ProposalOn(w, c.table, c.columns);
        ASSERT_NE(proposal, nullptr);
        if (c.covered) {
            EXPECT_EQ(Row(proposal), (QStringList{c.existing, "NONUNIQUE INDEX", c.columns, "作成済"}));
        } else {
            EXPECT_EQ(Row(proposal), (QStringList{"IDX_" + c.table, "NONUNIQUE INDEX", c.columns, "未作成"}));
            EXPECT_NE(proposal->foreground(0).color(), QColor(Qt::gray));
        }
        SelectProposal(w, proposal->text(0));
        EXPECT_EQ(w->actCreate->isEnabled(), !c.covered);
        EXPECT_EQ(w->actTest->isEnabled(), !c.covered);
    }
}

// The plan names an index by its name alone; 使用 goes to the index of the table the plan
// scans, not to its namesake in another schema. hypopg's plain EXPLAIN VERBOSE says which.
TEST_F(IndexAdviserTest, AnIndexIsMarkedUsedInTheSchemaOfTheTableThePlanScans)
{
    const QString other = testdb::uniqueName("crud");
    testdb::ExtraSchemas extra({other});
    const QString crud = QuoteIdentifier(other, true);
    for (const QString &s : {crud, QuoteIdentifier(schema(), true)}) {
        exec("CREATE TABLE " + s + ".\"Order Lines\" (id int CONSTRAINT \"Order Lines_pkey\" PRIMARY KEY, note text)");
        exec("INSERT INTO " + s + ".\"Order Lines\" SELECT g, 'n' || g FROM generate_series(1, 20000) g");
        exec("ANALYZE " + s + ".\"Order Lines\"");
    }
    const QString sql = "SELECT * FROM " + crud + ".\"Order Lines\" c, \"Order Lines\" p WHERE c.id = 5 AND p.note = 'x'";
    exec("CREATE FUNCTION pg_temp.plan_of(q text) RETURNS text LANGUAGE plpgsql AS $$DECLARE r text; s text := ''; "
         "BEGIN FOR r IN EXECUTE 'EXPLAIN VERBOSE ' || q LOOP s := s || r || chr(10); END LOOP; RETURN s; END$$");
    const QString plan = scalar("SELECT pg_temp.plan_of(" + QuoteLiteral(sql) + ")");
    const QString scan = "Index Scan using \"Order Lines_pkey\" on ";
    ASSERT_TRUE(plan.contains(scan + scalar("SELECT quote_ident(" + QuoteLiteral(other) + ")") + ".\"Order Lines\" c"))
        << plan.toStdString();
    ASSERT_FALSE(plan.contains(scan + scalar("SELECT quote_ident(" + QuoteLiteral(schema()) + ")"))) << plan.toStdString();

    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    Analyse(w, sql);
    ASSERT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    QMap<QString, QString> marks;
    for (int t = 0; t < w->lstIndex->topLevelItemCount(); ++t) {
        QTreeWidgetItem *table = w->lstIndex->topLevelItem(t);
        for (int i = 0; i < table->childCount(); ++i)
            marks.insert(table->data(0, Qt::UserRole + 1).toString() + "." + table->child(i)->text(0), table->child(i)->text(3));
    }
    EXPECT_EQ(marks, (QMap<QString, QString>{{other + ".Order Lines_pkey", "使用"}, {schema() + ".Order Lines_pkey", "未使用"}}));
    EXPECT_EQ(w->UsedIndexes(), (QList<TPlanIndex>{{other, "Order Lines_pkey"}}));
}

// The marks and the proposals follow what the planner can use, judged by EXPLAIN of the
// test's own session. An index that a failed CREATE UNIQUE INDEX CONCURRENTLY left INVALID is
// 未使用 and covers nothing: its columns' proposal stays 未作成 (the plan reads the table whole).
// A partitioned table's index, whose partitions' indexes the plan scans, is 使用 and covers its
// proposal. Before, the invalid index stood as the proposal (作成済) and the partitioned
// table's index read 未使用.
TEST_F(IndexAdviserTest, AnInvalidIndexCoversNothingAndAPartitionedTablesIndexIsUsedThroughItsPartitions)
{
    exec("CREATE TABLE dup (id serial PRIMARY KEY, code int, note text)");
    exec("INSERT INTO dup (code, note) SELECT g % 100, 'x' FROM generate_series(1, 20000) g");
    PQclear(PQexec(conn(), "CREATE UNIQUE INDEX CONCURRENTLY dup_code ON dup (code)")); // fails: duplicates
    ASSERT_EQ(scalar("SELECT i.indisvalid FROM pg_index i WHERE i.indexrelid = " + QuoteLiteral(schema() + ".dup_code")
                     + "::regclass"),
              "f");
    exec("CREATE TABLE parted (id int, k int, note text) PARTITION BY RANGE (id)");
    exec("CREATE TABLE parted_1 PARTITION OF parted FOR VALUES FROM (0) TO (10000)");
    exec("CREATE TABLE parted_2 PARTITION OF parted FOR VALUES FROM (10000) TO (20000)");
    exec("INSERT INTO parted SELECT g, g, 'x' FROM generate_series(0, 19999) g");
    exec("CREATE INDEX parted_k ON parted (k)");
    exec("ANALYZE dup; ANALYZE parted");
    exec("CREATE FUNCTION pg_temp.plan_of(q text) RETURNS text LANGUAGE plpgsql AS $$DECLARE r text; s text := ''; "
         "BEGIN FOR r IN EXECUTE 'EXPLAIN ' || q LOOP s := s || r || chr(10); END LOOP; RETURN s; END$$");
    const struct {
        const char *what;
        QString sql, table, column, existing, mark;
        QString scanned; // what the plan scans, by the planner's own words
        bool covered;
    } cases[] = {
        {"an invalid index", "SELECT * FROM dup WHERE code = 5", "dup", "code", "dup_code", "未使用", "Seq Scan on dup", false},
        {"a partitioned table's index", "SELECT * FROM parted WHERE k = 5", "parted", "k", "parted_k", "使用", "parted_1_k_idx",
         true},
    };
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    w->txtColCount->setText("1");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString plan = scalar("SELECT pg_temp.plan_of(" + QuoteLiteral(c.sql) + ")");
        ASSERT_TRUE(plan.contains(c.scanned)) << plan.toStdString();
        ASSERT_FALSE(plan.contains(c.existing + " ")) << plan.toStdString();
        Boxes.clear();
        Analyse(w, c.sql);
        ASSERT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
        QTreeWidgetItem *existing = Node(w->lstIndex, c.existing);
        ASSERT_NE(existing, nullptr);
        EXPECT_EQ(existing->text(3), c.mark);
        QTreeWidgetItem *proposal = ProposalOn(w, c.table, c.column);
        ASSERT_NE(proposal, nullptr);
        EXPECT_EQ(Row(proposal), c.covered ? (QStringList{c.existing, "NONUNIQUE INDEX", c.column, "作成済"})
                                           : (QStringList{"IDX_" + c.table, "NONUNIQUE INDEX", c.column, "未作成"}));
    }
}

// Opened with a statement to analyse at once (SQLキャッチ's インデックスアドバイザ), the adviser asks
// before it runs a statement that is not a plain SELECT under EXPLAIN ANALYZE: the rollback
// after it leaves a sequence's values behind. いいえ runs nothing (the sequence stands where it
// was), はい analyses it; a plain SELECT is analysed without a question. Before, every
// statement ran at once.
TEST_F(IndexAdviserTest, AStatementOpenedToRunAtOnceRunsOnlyWhenTheUserSaysSoUnlessAPlainSelect)
{
    exec("CREATE SEQUENCE grades");
    const struct {
        const char *what;
        QString sql;
        std::deque<int> answers;
        bool asked, ran;
    } cases[] = {
        {"an UPDATE that takes a sequence's value, いいえ", "UPDATE \"Emp\" SET grade = nextval('grades') WHERE dept = 3", {IDNO}, true,
         false},
        {"the same, はい", "UPDATE \"Emp\" SET grade = nextval('grades') WHERE dept = 3", {IDYES}, true, true},
        {"a plain SELECT", "SELECT * FROM \"Emp\" WHERE grade = 4", {}, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = scalar("SELECT last_value || '/' || is_called FROM grades");
        Boxes.clear();
        Answers = c.answers;
        TOpenerArgs args;
        args.Owner = Conn;
        args.Values = {{"SQL", c.sql}, {"Run", true}};
        auto *w = qobject_cast<TfrmIndexAdviser *>(kdopeners::Open(QStringLiteral("TfrmIndexAdviser"), args));
        Flush();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(Boxes, c.asked ? QStringList{TfrmIndexAdviser::RunQuestionText()} : QStringList());
        EXPECT_EQ(w->lstIndex->topLevelItemCount() > 0, c.ran);
        EXPECT_EQ(scalar("SELECT last_value || '/' || is_called FROM grades") != before, c.ran && c.asked);
        EXPECT_EQ(w->txtSQL->text(), c.sql);
        w->CloseWindow();
        Flush();
    }
}

TEST_F(IndexAdviserTest, ScreenshotsOfAnAnalysisAndATestResult)
{
    exec("CREATE TABLE \"社員\" (\"社員番号\" int PRIMARY KEY, \"氏名\" text, \"部署\" int, \"等級\" int)");
    exec("INSERT INTO \"社員\" SELECT g, '社員' || g, g % 20, g % 5 FROM generate_series(1, 2000) g");
    exec("CREATE INDEX \"社員_部署\" ON \"社員\" (\"部署\")");
    exec("ANALYZE \"社員\"");
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    w->txtColCount->setText("1");
    Analyse(w, "SELECT \"氏名\"\nFROM \"社員\"\nWHERE \"等級\" = 3\n  AND \"部署\" = 4");
    ASSERT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    ASSERT_NE(Node(w->lstNewIndex, "社員_部署"), nullptr) << "the covered proposal";
    EXPECT_EQ(Node(w->lstIndex, "社員_pkey")->text(3), "未使用");
    SelectProposal(w, "IDX_社員");
    const QImage shot = w->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    QDir().mkpath("/tmp/vantor-shots");
    shot.save("/tmp/vantor-shots/index-adviser.png");

    QString text;
    OnBox = [&](MessageBoxRequest &r) {
        if (r.kind == MessageBoxRequest::Kind::CheckMessage)
            text = r.text;
    };
    Answers = {IDYES};
    w->btnTest->click();
    Flush();
    OnBox = nullptr;
    ASSERT_FALSE(text.isEmpty());
    QList<MsgCheckItem> items{{"詳細情報を保存する。", false}};
    TkdCheckMessageDialog dialog(text, MB_OK | MB_ICONINFORMATION, items);
    dialog.adjustSize();
    dialog.grab().toImage().save("/tmp/vantor-shots/index-adviser-test.png");
}

} // namespace

namespace {

// With ShowDDL on, 作成 shows the statement the run will execute, line by line; Cancel runs
// nothing (the analysis still runs again), 開始 creates the index in the table's schema.
TEST_F(IndexAdviserTest, CreateShowsThePreviewLinesAndRunsOnlyWhenStarted)
{
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    w->txtColCount->setText("2");
    Analyse(w, "SELECT * FROM \"Emp\" WHERE \"Name\" = 'n1' AND note = 'x'");
    ASSERT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    TkdOption::Global().ShowDDL = true;
    struct Seen { QString caption, text; };
    auto press = [&](bool start) {
        Seen seen;
        SelectProposal(w, "IDX_Emp");
        AnswerPreview([&](TfrmDDLPreview *preview) {
            seen = {preview->windowTitle(), preview->txtLog->text()};
            (start ? preview->btnOK : preview->btnCancel)->click();
        });
        w->btnCreate->click();
        Flush();
        return seen;
    };
    const QString lines = "CREATE INDEX \"IDX_Emp\"\nON " + QuoteIdentifier(schema()) + ".\"Emp\"(\"Name\",note)\n;";
    const Seen cancelled = press(false);
    EXPECT_EQ(cancelled.caption, schema() + ".IDX_Emp のコンパイル");
    EXPECT_EQ(cancelled.text, lines);
    EXPECT_EQ(Relations("IDX_Emp"), "0") << "cancelled: nothing ran";
    ASSERT_NE(Node(w->lstNewIndex, "IDX_Emp"), nullptr) << "analysed again";
    EXPECT_EQ(Node(w->lstNewIndex, "IDX_Emp")->text(3), "未作成");

    const Seen started = press(true);
    EXPECT_EQ(started.text, lines);
    TkdOption::Global().ShowDDL = false;
    EXPECT_EQ(Relations("IDX_Emp"), "1") << Boxes.join('\n').toStdString();
    EXPECT_TRUE(TfrmDDLExec::Windows().isEmpty()) << "the run-log window closed after a clean run";
    ASSERT_NE(Node(w->lstNewIndex, "IDX_Emp"), nullptr);
    EXPECT_EQ(Node(w->lstNewIndex, "IDX_Emp")->text(3), "作成済") << "the new analysis sees the index";
}

// A login that may read a table but does not own it, and may not read another: the server's
// message, the editor focused, the trees as they were, no index and no open block left.
TEST_F(IndexAdviserTest, ARestrictedLoginGetsTheServersMessageAndLeavesNothing)
{
    const QString s = QuoteIdentifier(schema(), true);
    exec("CREATE TABLE secret (v int, w int)");
    exec("GRANT USAGE ON SCHEMA " + s + " TO sample_clerk");
    exec("GRANT SELECT ON \"Emp\" TO sample_clerk");
    TfrmObject *clerk = Logon("sample_clerk", "sample_clerk", testdb::params().database, schema());
    ASSERT_NE(clerk, nullptr);
    TfrmIndexAdviser *w = OpenOn(clerk);
    ASSERT_NE(w, nullptr);
    Analyse(w, "SELECT * FROM \"Emp\" WHERE note = 'y'");
    ASSERT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    ASSERT_NE(Node(w->lstNewIndex, "IDX_Emp"), nullptr);
    const int tables = w->lstIndex->topLevelItemCount();

    // No SELECT right: EXPLAIN ANALYZE is refused by the server.
    w->txtSQL->setText("SELECT * FROM secret WHERE v = 1");
    w->lstIndex->setFocus();
    w->actExec->trigger();
    Flush();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.first().contains("permission denied for table secret")) << Boxes.first().toStdString();
    EXPECT_EQ(Requests.back().flags & 0xF0, MB_ICONERROR);
    EXPECT_EQ(QApplication::focusWidget(), w->txtSQL);
    EXPECT_EQ(w->lstIndex->topLevelItemCount(), tables);
    EXPECT_NE(Node(w->lstNewIndex, "IDX_Emp"), nullptr) << "proposals unchanged";
    EXPECT_FALSE(clerk->dbsMain()->inTransaction());

    // Not the owner: the test's CREATE INDEX is refused; nothing stays, the block is closed.
    Analyse(w, "SELECT * FROM \"Emp\" WHERE note = 'y'");
    Boxes.clear();
    SelectProposal(w, "IDX_Emp");
    Answers = {IDYES};
    w->btnTest->click();
    Flush();
    ASSERT_EQ(Boxes.size(), 2) << Boxes.join('\n').toStdString();
    EXPECT_TRUE(Boxes.last().contains("must be owner of table Emp")) << Boxes.last().toStdString();
    EXPECT_EQ(Relations("IDX_Emp"), "0");
    EXPECT_FALSE(clerk->dbsMain()->inTransaction());
    EXPECT_NE(Node(w->lstNewIndex, "IDX_Emp"), nullptr);

    // 作成 reports the refusal in the run-log window, which stays open until closed.
    Boxes.clear();
    QString log;
    SelectProposal(w, "IDX_Emp");
    QTimer::singleShot(0, [&] {
        WaitFor([] { return !TfrmDDLExec::Windows().isEmpty(); }, 30000);
        if (TfrmDDLExec::Windows().isEmpty())
            return;
        TfrmDDLExec *run = TfrmDDLExec::Windows().first();
        // The run stops at the error and waits for the user.
        WaitFor([&] { return run->LogText().contains("《エラー》"); }, 30000);
        log = run->LogText();
        run->close();
    });
    w->btnCreate->click();
    Flush();
    EXPECT_TRUE(log.contains("must be owner of table Emp")) << log.toStdString();
    EXPECT_EQ(Relations("IDX_Emp"), "0");
    EXPECT_FALSE(clerk->dbsMain()->inTransaction());
    clerk->close();
    Flush();
}

// A login schema with upper-case letters: an unqualified table is found in it, with its
// indexes and its proposals, and a created index lands beside it.
TEST_F(IndexAdviserTest, AnUpperCaseLoginSchemaFindsItsTablesAndProposals)
{
    const QString upper = schema() + "_Up";
    const QString q = QuoteIdentifier(upper, true);
    exec("CREATE SCHEMA " + q);
    exec("CREATE TABLE " + q + ".\"Kunde\" (id int PRIMARY KEY, ort text, plz text)");
    exec("INSERT INTO " + q + ".\"Kunde\" SELECT g, 'o' || g % 40, 'p' || g FROM generate_series(1, 2000) g");
    struct Drop { std::function<void()> f; ~Drop() { f(); } } drop{[&] { exec("DROP SCHEMA IF EXISTS " + q + " CASCADE"); }};
    TfrmObject *c = Logon(testdb::params().user, testdb::params().password, testdb::params().database, upper);
    ASSERT_NE(c, nullptr);
    TfrmIndexAdviser *w = OpenOn(c);
    ASSERT_NE(w, nullptr);
    Analyse(w, "SELECT * FROM \"Kunde\" WHERE ort = 'o3' AND id > 10");
    ASSERT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    QTreeWidgetItem *table = Node(w->lstIndex, "Kunde");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->childCount(), 1);
    EXPECT_EQ(table->child(0)->text(0), "Kunde_pkey");
    EXPECT_EQ(table->child(0)->data(0, Qt::UserRole + 1).toString(), upper);
    QTreeWidgetItem *p = Node(w->lstNewIndex, "Kunde");
    ASSERT_NE(p, nullptr) << "the proposals use the schema as stored";
    ASSERT_EQ(p->childCount(), 2);
    EXPECT_EQ(Row(p->child(0)), (QStringList{"IDX_Kunde", "NONUNIQUE INDEX", "ort, id", "未作成"}));
    SelectProposal(w, "IDX_Kunde");
    w->btnCreate->click();
    Flush();
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_indexes WHERE schemaname = " + QuoteLiteral(upper) + " AND indexname = 'IDX_Kunde'"), "1");
    c->close();
    Flush();
}

// The session ends, or the user presses Esc, while the test's CREATE INDEX waits for a lock
// another session holds: one message, the window still works, no index anywhere, the trees
// as they were.
TEST_F(IndexAdviserTest, LostConnectionOrEscDuringATestLeavesNoIndex)
{
    for (const bool lose : {true, false}) {
        SCOPED_TRACE(lose ? "connection lost" : "Esc");
        TfrmObject *c = Logon(testdb::params().user, testdb::params().password, testdb::params().database, schema());
        ASSERT_NE(c, nullptr);
        TfrmIndexAdviser *w = OpenOn(c);
        ASSERT_NE(w, nullptr);
        Analyse(w, "SELECT * FROM \"Emp\" WHERE note = 'y'");
        ASSERT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
        const int pid = c->dbsMain()->backendPid();
        // A writer's lock: the plans may read, CREATE INDEX must wait.
        // Until the loss or Esc ends the wait (should neither, the bound takes it away and the
        // test says so).
        testdb::HeldLock other("LOCK TABLE " + QuoteIdentifier(schema(), true) + ".\"Emp\" IN ROW EXCLUSIVE MODE");
        QElapsedTimer waited;
        WhenTheSessionWaits(pid, "Lock", [&, lose] {
            waited.start();
            if (lose)
                scalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
            else
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Escape);
        });
        SelectProposal(w, "IDX_Emp");
        Answers = {IDYES};
        w->btnTest->click();
        Flush();
        // The test ended while the other session still held its lock: it did not wait for it.
        ASSERT_TRUE(waited.isValid()) << "the CREATE INDEX never waited";
        other.Release();
        ASSERT_EQ(Boxes.size(), 2) << Boxes.join('\n').toStdString();
        EXPECT_FALSE(Boxes.last().contains("【テスト結果】"));
        EXPECT_EQ(Relations("IDX_Emp"), "0");
        ASSERT_NE(Node(w->lstNewIndex, "IDX_Emp"), nullptr) << "trees unchanged";
        EXPECT_FALSE(w->isHidden());
        // The window still answers: an analysis either runs (Esc) or reports the closed
        // connection in one message (lost).
        Boxes.clear();
        Analyse(w, "SELECT * FROM \"Emp\" WHERE note = 'z'");
        EXPECT_EQ(Boxes.size(), lose ? 1 : 0) << Boxes.join('\n').toStdString();
        if (!lose) {
            EXPECT_FALSE(c->dbsMain()->inTransaction());
        }
        Boxes.clear();
        c->close();
        Flush();
    }
}

// The session ends while the analysis's EXPLAIN ANALYZE runs: one message, trees unchanged.
TEST_F(IndexAdviserTest, LostConnectionDuringTheAnalysisShowsOneMessage)
{
    TfrmObject *c = Logon(testdb::params().user, testdb::params().password, testdb::params().database, schema());
    ASSERT_NE(c, nullptr);
    TfrmIndexAdviser *w = OpenOn(c);
    ASSERT_NE(w, nullptr);
    Analyse(w, "SELECT * FROM \"Emp\" WHERE note = 'y'");
    ASSERT_EQ(w->lstIndex->topLevelItemCount(), 1);
    const int pid = c->dbsMain()->backendPid();
    WhenTheSessionWaits(pid, "Timeout", [&] { scalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)); });
    Analyse(w, "SELECT * FROM \"Emp\" WHERE grade = 1 AND (SELECT pg_sleep(20)) IS NOT NULL");
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join('\n').toStdString();
    EXPECT_EQ(Requests.back().flags & 0xF0, MB_ICONERROR);
    EXPECT_EQ(w->lstIndex->topLevelItemCount(), 1);
    EXPECT_NE(Node(w->lstNewIndex, "IDX_Emp"), nullptr) << "trees unchanged";
    c->close();
    Flush();
}

// F6 in the statement editor offers what the catalog holds, through the shared code assist.
TEST_F(IndexAdviserTest, F6OffersTheColumnsOfTheStatementsTable)
{
    TkdOption::Global().CodeAssist = true;
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    w->txtSQL->setFocus();
    w->txtSQL->setText("SELECT * FROM \"Emp\" e WHERE e.");
    w->txtSQL->setCursorPosition(0, int(w->txtSQL->text().size()));
    QTest::keyClick(w->txtSQL, Qt::Key_F6);
    Flush();
    ASSERT_NE(w->txtSQL->CodeAssist, nullptr) << Boxes.join('\n').toStdString();
    EXPECT_TRUE(w->txtSQL->CodeAssist->CaptionList.contains("grade")) << w->txtSQL->CodeAssist->CaptionList.join(',').toStdString();
    EXPECT_TRUE(w->txtSQL->CodeAssist->CaptionList.contains("Name")) << w->txtSQL->CodeAssist->CaptionList.join(',').toStdString();
    QDir().mkpath("/tmp/vantor-shots");
    w->window()->grab().toImage().save("/tmp/vantor-shots/index-adviser-f6.png");
    w->txtSQL->CloseCodeAssist(false);
}

// A table named without its schema is the one the program's session reads: after a SET
// search_path typed in the SQL window, and with a temporary table of the same name, the
// existing indexes listed and the index 作成 makes are those of the table the statement's plan
// scans (its schema read from EXPLAIN VERBOSE in the same session). A table of the login
// schema that the statement does not read (the path put another first, or pg_catalog's view of
// that name stands before it) gets nothing. Before, the login schema's table was taken every
// time: the index was made on a table the statement never reads.
TEST_F(IndexAdviserTest, ATableNamedWithoutItsSchemaIsTheOneTheSessionReads)
{
    const QString login = QuoteIdentifier(schema(), true);
    const QString other = schema() + "_o";
    testdb::ExtraSchemas extra({other});
    const QString o = QuoteIdentifier(other, true);
    for (const QString &t : {login + ".t", o + ".t"}) {
        exec("CREATE TABLE " + t + " (k int, v int)");
        exec("INSERT INTO " + t + " SELECT g, g % 100 FROM generate_series(1, 2000) g");
        exec("ANALYZE " + t);
    }
    exec("CREATE INDEX login_t_k ON " + login + ".t (k)");
    exec("CREATE TABLE " + login + ".pg_settings (name text, v int)");
    auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
    ASSERT_NE(sql, nullptr);
    auto run = [&](const QString &text) {
        ShowThroughTaskBar(sql);
        QApplication::setActiveWindow(Main);
        sql->txtSQL->setText(text);
        sql->txtSQL->setFocus();
        Boxes.clear();
        Key(Qt::Key_F9);
        ASSERT_EQ(Boxes.size(), 1) << text.toStdString();
        EXPECT_TRUE(Boxes.first().contains("SQLを実行しました")) << Boxes.first().toStdString();
    };
    // The schema of the relation the statement scans, as EXPLAIN VERBOSE names it in the
    // program's own session.
    auto scanned = [&](const QString &statement) {
        db::Query q(Conn->dbsMain());
        q.setParamCreation(false);
        q.setSql("EXPLAIN VERBOSE " + statement);
        q.open();
        static const QRegularExpression scan(QStringLiteral(" Scan on ([^ ]+)\\.t\\b"));
        QString schemaName;
        for (; !q.eof() && schemaName.isEmpty(); q.next())
            if (const QRegularExpressionMatch m = scan.match(q.field(0).asString()); m.hasMatch())
                schemaName = m.captured(1);
        q.close();
        if (schemaName != "pg_temp")
            return schemaName;
        // The session's own temporary schema, which EXPLAIN names by its alias.
        q.setSql("SELECT nspname FROM pg_namespace WHERE oid = pg_my_temp_schema()");
        q.open();
        return "temp:" + q.field(0).asString();
    };
    // The schema of the table of the index of that name that `where` (a schema condition) holds.
    auto indexed = [&](const QString &name, const QString &where) {
        return scalar("SELECT string_agg(tn.nspname, ',') FROM pg_index i JOIN pg_class x ON x.oid = i.indexrelid"
                      " JOIN pg_namespace xn ON xn.oid = x.relnamespace JOIN pg_class t ON t.oid = i.indrelid"
                      " JOIN pg_namespace tn ON tn.oid = t.relnamespace WHERE x.relname = "
                      + QuoteLiteral(name) + " AND " + where);
    };
    const QString statement = "SELECT * FROM t WHERE v = 5";
    struct Case {
        const char *name;
        QString setup;      // run in the SQL window with F9 first
        QString readSchema; // the schema the plan scans ("temp": the session's temporary schema)
    };
    const Case cases[] = {
        {"the path puts another schema first", "SET search_path TO " + o + ", " + login, other},
        {"a temporary table of the same name", "CREATE TEMPORARY TABLE t (k int, v int)", "temp"},
    };
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run(c.setup);
        QString read = scanned(statement);
        if (c.readSchema == "temp") {
            EXPECT_TRUE(read.startsWith("temp:pg_temp_")) << read.toStdString();
            read = read.mid(5);
        } else {
            EXPECT_EQ(read, c.readSchema);
        }
        ShowThroughTaskBar(w);
        Boxes.clear();
        Analyse(w, statement);
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
        // The table read shows its own indexes: none, not the login schema's login_t_k.
        ASSERT_EQ(w->lstIndex->topLevelItemCount(), 1);
        EXPECT_EQ(w->lstIndex->topLevelItem(0)->text(0), "t");
        EXPECT_EQ(Node(w->lstIndex, "login_t_k"), nullptr);
        ASSERT_EQ(w->lstNewIndex->topLevelItemCount(), 1);
        ASSERT_GT(w->lstNewIndex->topLevelItem(0)->childCount(), 0);
        const QString proposal = w->lstNewIndex->topLevelItem(0)->child(0)->text(0);
        SelectProposal(w, proposal);
        w->btnCreate->click();
        Flush();
        EXPECT_EQ(indexed(proposal, "tn.nspname = " + QuoteLiteral(read)), read) << "made on the table the plan scans";
        EXPECT_EQ(indexed(proposal, "tn.nspname = " + QuoteLiteral(schema())), "") << "nothing on the login schema's t";
        // Analysed again: the index made is the table's own, used by the plan.
        QTreeWidgetItem *made = Node(w->lstIndex, proposal);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->text(3), "使用");
    }
    // pg_catalog's view stands before the login schema's table of that name: no table to index.
    run("SET search_path TO " + login);
    Boxes.clear();
    ShowThroughTaskBar(w);
    Analyse(w, "SELECT * FROM pg_settings WHERE name = 'x'");
    EXPECT_EQ(Boxes, QStringList{"対象のテーブルが見つかりません。"});
    EXPECT_EQ(w->lstNewIndex->topLevelItemCount(), 0);
}

// A statement of about a megabyte (a long IN list) and a plan of more than 10,000 lines are
// read whole: the tables, the used indexes (also those named near the plan's end) and the
// proposals come out as for a short statement.
TEST_F(IndexAdviserTest, AMegabyteStatementAndATenThousandLinePlanAreReadWhole)
{
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    w->txtColCount->setText("2");
    QString values;
    for (int i = 0; values.size() < 1024 * 1024; ++i)
        values += QStringLiteral("'v%1', ").arg(i, 7, 10, QLatin1Char('0'));
    Analyse(w, "SELECT * FROM \"Emp\" WHERE dept = 3 AND note IN (" + values + "'x')");
    ASSERT_TRUE(Boxes.isEmpty()) << Boxes.first().left(300).toStdString();
    EXPECT_TRUE(w->UsedIndexes().contains(TPlanIndex{schema(), "Ix_Dept"}));
    ASSERT_NE(Node(w->lstNewIndex, "Emp"), nullptr);
    EXPECT_EQ(Row(Node(w->lstNewIndex, "Emp")->child(0)), (QStringList{"IDX_Emp", "NONUNIQUE INDEX", "dept, note", "未作成"}))
        << "the IN list is one parenthesised token";

    // 1,600 scalar subqueries joining the table to itself on the key (about nine plan lines
    // each), the last one on another index.
    QStringList items;
    for (int i = 1; i <= 1600; ++i)
        items << QStringLiteral("(SELECT count(*) FROM \"Emp\" a JOIN \"Emp\" b ON b.id = a.id WHERE a.id = %1) AS c%1").arg(i);
    items << "(SELECT id FROM \"Emp\" WHERE grade = 1 AND dept = 2 LIMIT 1) AS last";
    const QString sql = "SELECT " + items.join(",\n") + "\nFROM \"Emp\" WHERE note = 'q'";
    // Without JIT: compiling a plan of this size would take the server many seconds.
    exec("SET enable_seqscan = off; SET jit = off");
    exec("CREATE FUNCTION pg_temp.plan_lines(q text) RETURNS int LANGUAGE plpgsql AS $$DECLARE r text; n int := 0; "
         "BEGIN FOR r IN EXECUTE 'EXPLAIN ANALYZE ' || q LOOP n := n + 1; END LOOP; RETURN n; END$$");
    EXPECT_GT(scalar("SELECT pg_temp.plan_lines(" + QuoteLiteral(sql) + ")").toInt(), 10000);
    Conn->dbsMain()->execute("SET enable_seqscan = off");
    Conn->dbsMain()->execute("SET jit = off");
    Analyse(w, sql);
    Conn->dbsMain()->execute("RESET enable_seqscan");
    Conn->dbsMain()->execute("RESET jit");
    ASSERT_TRUE(Boxes.isEmpty()) << Boxes.first().left(300).toStdString();
    EXPECT_EQ(Node(w->lstIndex, "Emp_pkey")->text(3), "使用");
    EXPECT_EQ(Node(w->lstIndex, "ix_grade_dept")->text(3), "使用") << "named on the plan's last lines";
    EXPECT_EQ(Node(w->lstIndex, "ix_lower")->text(3), "未使用");
    ASSERT_NE(Node(w->lstNewIndex, "IDX_Emp"), nullptr);
    EXPECT_EQ(Node(w->lstNewIndex, "IDX_Emp")->text(2), "note");
}

// The issue's own case on the sample database: a selective condition on columns of
// sales.order_lines that no index holds gets a proposal; hypopg, given the very statement 作成
// would run, makes the planner choose it; the test's after-plan uses the index and is faster.
TEST_F(IndexAdviserTest, AcceptanceOnTheSampleOrderLines)
{
    const QString copy = testdb::copySampleDatabase("adviser");
    ASSERT_FALSE(copy.isEmpty());
    struct Drop { QString db; ~Drop() { testdb::dropDatabase(db); } } drop{copy};
    testdb::ConnPtr sample = testdb::connect(copy);
    testdb::exec(sample.get(), "CREATE EXTENSION hypopg");
    testdb::exec(sample.get(), "ANALYZE sales.order_lines");
    const QString price = testdb::scalar(sample.get(), "SELECT unit_price FROM sales.order_lines WHERE product_id = 7 LIMIT 1");
    ASSERT_FALSE(price.isEmpty());
    TfrmObject *c = Logon(testdb::params().user, testdb::params().password, copy, "sales");
    ASSERT_NE(c, nullptr);
    TfrmIndexAdviser *w = OpenOn(c);
    ASSERT_NE(w, nullptr);
    const QString sql = "SELECT order_id, line_no\nFROM sales.order_lines\nWHERE unit_price = " + price + "\n  AND quantity = 3";
    Analyse(w, sql);
    ASSERT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    QTreeWidgetItem *table = Node(w->lstNewIndex, "sales.order_lines");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->childCount(), 2);
    EXPECT_EQ(Row(table->child(0)), (QStringList{"IDX_order_lines", "NONUNIQUE INDEX", "unit_price, quantity", "未作成"}));
    for (int i = 0; i < Node(w->lstIndex, "sales.order_lines")->childCount(); ++i)
        EXPECT_EQ(Node(w->lstIndex, "sales.order_lines")->child(i)->text(3), "未使用");

    // The statement 作成 would run, taken from its preview and cancelled there.
    TkdOption::Global().ShowDDL = true;
    QString create;
    SelectProposal(w, "IDX_order_lines");
    AnswerPreview([&](TfrmDDLPreview *preview) {
        create = preview->txtLog->text();
        preview->btnCancel->click();
    });
    w->btnCreate->click();
    Flush();
    TkdOption::Global().ShowDDL = false;
    ASSERT_TRUE(create.endsWith("\n;")) << create.toStdString();
    create.chop(2);
    testdb::scalar(sample.get(), "SELECT indexname FROM hypopg_create_index(" + QuoteLiteral(create.replace('\n', ' ')) + ")");
    const QString hypothetical = testdb::scalar(sample.get(), "SELECT index_name FROM hypopg_list_indexes");
    testdb::exec(sample.get(), "CREATE FUNCTION pg_temp.plan_of(q text) RETURNS text LANGUAGE plpgsql AS $$DECLARE r text; s text := ''; "
                               "BEGIN FOR r IN EXECUTE 'EXPLAIN ' || q LOOP s := s || r || chr(10); END LOOP; RETURN s; END$$");
    const QString plan = testdb::scalar(sample.get(), "SELECT pg_temp.plan_of(" + QuoteLiteral(sql) + ")");
    EXPECT_TRUE(plan.contains(hypothetical)) << plan.toStdString();

    // The test: faster after, the after-plan scanning the proposed index.
    QTemporaryDir dir;
    const QString file = dir.filePath("report.txt");
    auto previous = SetSaveFileHook([&](const TSaveFileRequest &) -> std::optional<QString> { return file; });
    QString result;
    OnBox = [&](MessageBoxRequest &r) {
        if (r.kind == MessageBoxRequest::Kind::CheckMessage && !r.items.isEmpty()) {
            result = r.text;
            r.items[0].Checked = true;
        }
    };
    Answers = {IDYES};
    SelectProposal(w, "IDX_order_lines");
    w->btnTest->click();
    Flush();
    OnBox = nullptr;
    SetSaveFileHook(previous);
    // The times are measured on a shared server, so the test checks the report's arithmetic
    // (the difference of the two times shown, with its sign), not that the index won this
    // time; that the after-plan scans the index is checked in the saved report below.
    const QRegularExpression times("\\[インデックス作成前\\]　　([0-9.]+) (\\S+)\\n\\[インデックス作成後\\]　　([0-9.]+) \\2\\n-{43}\\n"
                                   "\\[　　　結果　　　\\]　　　( ±0|[-+][0-9]+\\.[0-9]{3}) \\2$");
    const QRegularExpressionMatch m = times.match(result);
    ASSERT_TRUE(m.hasMatch()) << result.toStdString();
    const qint64 diff = qRound64(m.captured(1).toDouble() * 1000.0) - qRound64(m.captured(3).toDouble() * 1000.0);
    const QString expected = diff == 0 ? QStringLiteral(" ±0")
                                       : (diff > 0 ? QStringLiteral("-") : QStringLiteral("+"))
                                             + QString::number(qAbs(diff) / 1000) + QLatin1Char('.')
                                             + QStringLiteral("%1").arg(qAbs(diff) % 1000, 3, 10, QLatin1Char('0'));
    EXPECT_EQ(m.captured(4), expected) << result.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << Boxes.join('\n').toStdString();
    const QStringList lines = DecodeAnsiFileText(f.readAll()).split("\r\n");
    const int after = int(lines.indexOf("[ インデックス作成後 ]"));
    ASSERT_GT(after, 0);
    EXPECT_TRUE(lines.mid(after).join('\n').contains("\"IDX_order_lines\"")) << lines.join('\n').toStdString();
    EXPECT_EQ(testdb::scalar(sample.get(), "SELECT count(*) FROM pg_class WHERE relname = 'IDX_order_lines'"), "0");
    sample.reset();
    c->close();
    Flush();
}

} // namespace

// 削除 on an index, 作成 and テスト on a proposal, while another session renames what the
// command names and makes a newcomer under the old name (the index; the proposal's column;
// the table), committed before the click or held open across it (the command's statement waits
// for it, then meets the newcomer). Each command reaches what the analysis showed, by OID and
// column number, or says what moved and leaves nothing: the newcomer index stands, no index is
// made on the newcomer column, the newcomer table gets no statistics and no test result shows.
// Before, DROP INDEX dropped the newcomer ("インデックスが削除されました。"), CREATE INDEX built
// on the newcomer column, and the test analysed and measured the newcomer table.
TEST_F(IndexAdviserTest, ACommandReachesWhatTheAnalysisShowedOrNothing)
{
    TfrmIndexAdviser *w = Open();
    ASSERT_NE(w, nullptr);
    const QString s = QuoteIdentifier(schema(), true);
    // A run log that stopped at the program's refusal is read and closed as the user closes it.
    testdb::RunLogReader reader;
    QStringList &logs = reader.Logs;
    int n = 0;
    for (const char *command : {"削除", "作成", "テスト"})
        for (const bool held : {false, true}) {
            ++n;
            SCOPED_TRACE(std::string(command) + (held ? ", held" : ", committed"));
            const QString t = QStringLiteral("g%1").arg(n);
            const QString table = s + "." + t;
            exec("CREATE TABLE " + table + " (id int, note text, grade int)");
            exec("INSERT INTO " + table + " SELECT g, 'n' || g, g % 7 FROM generate_series(1, 500) g");
            exec("CREATE INDEX gi" + QString::number(n) + " ON " + table + " (grade)");
            Boxes.clear();
            Analyse(w, "SELECT * FROM " + t + " WHERE note = 'y'");
            ASSERT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
            const QString index = "gi" + QString::number(n);
            const QString proposal = "IDX_" + t;
            const QString indexOid = scalar("SELECT to_regclass('" + s + "." + index + "')::oid");
            QString rename, newcomer, finding;
            if (QString(command) == "削除") {
                rename = "ALTER INDEX " + s + "." + index + " RENAME TO " + index + "_keep";
                newcomer = "CREATE INDEX " + index + " ON " + table + " (id)";
                finding = "このオブジェクトの名前は「" + schema() + "." + t + "." + index + "_keep」に変更されています。";
            } else if (QString(command) == "作成") {
                rename = "ALTER TABLE " + table + " RENAME COLUMN note TO note_keep";
                newcomer = "ALTER TABLE " + table + " ADD COLUMN note text";
                finding = "列「note」の名前は「note_keep」に変更されています。";
            } else {
                rename = "ALTER TABLE " + table + " RENAME TO " + t + "_keep";
                newcomer = "CREATE TABLE " + table + " AS SELECT * FROM " + s + "." + t + "_keep";
                finding = "このオブジェクトの名前は「" + schema() + "." + t + "_keep」に変更されています。";
            }
            if (QString(command) == "削除") {
                QTreeWidgetItem *ix = Node(w->lstIndex, index);
                ASSERT_NE(ix, nullptr);
                QApplication::setActiveWindow(Main);
                w->lstIndex->setFocus();
                w->lstIndex->setCurrentItem(ix);
                ix->setSelected(true);
            } else {
                SelectProposal(w, proposal);
            }
            bool committed = false;
            const auto other = testdb::ChangedBySession(w, Conn->dbsMain()->backendPid(), held, rename, newcomer, committed);
            Boxes.clear();
            logs.clear();
            Answers = {IDYES};
            if (QString(command) == "削除")
                Key(Qt::Key_Delete);
            else if (QString(command) == "作成")
                w->btnCreate->click();
            else
                w->btnTest->click();
            Flush();
            ASSERT_TRUE(WaitFor([] { return TfrmDDLExec::Windows().isEmpty(); }, 30000));
            if (held)
                EXPECT_TRUE(committed);
            if (other)
                other->Release();
            const QString told = (Boxes + logs).join('|');
            EXPECT_TRUE(told.contains(finding)) << told.toStdString();
            EXPECT_FALSE(told.contains("インデックスが削除されました。")) << told.toStdString();
            EXPECT_FALSE(told.contains("【テスト結果】")) << told.toStdString();
            EXPECT_FALSE(Conn->dbsMain()->inTransaction());
            // By OID: the chosen index and the newcomer stand; no index on the newcomer column;
            // no statistics on the newcomer table.
            if (QString(command) == "削除") {
                EXPECT_EQ(scalar("SELECT count(*) FROM pg_class WHERE oid = " + indexOid), "1");
                EXPECT_EQ(scalar("SELECT count(*) FROM pg_class WHERE oid = to_regclass('" + s + "." + index + "')"), "1");
            } else if (QString(command) == "作成") {
                EXPECT_EQ(Relations(proposal), "0");
            } else {
                EXPECT_EQ(scalar("SELECT count(*) FROM pg_statistic WHERE starelid = to_regclass('" + table + "')"), "0");
                EXPECT_EQ(Relations(proposal), "0");
            }
        }
}

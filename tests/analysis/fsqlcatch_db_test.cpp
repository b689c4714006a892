// The statement statistics window on the sandbox server, opened from the main window's
// tool command in a fresh database: the own statements with their seconds, roles that are
// gone, the search and the user filter, the reset (and a failing one), the missing view, the
// view without its module, Esc while the list waits for the server and while its rows are made,
// both hand-overs with $n as variables, the workbook and the clipboard, one window per
// caption, and the window closing with its connection.
#include "analysis/findexadviser.h"
#include "analysis/fsqlcatch.h"
#include "analysis/slow_read.h"
#include "analysis/statement_fixture.h"
#include "browser/list_fill.h"
#include "controls/kdcomctrls.h"
#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "controls/listview_output.h"
#include "core/kddialogsupport.h"
#include "platform/workbook_fixture.h"
#include "support/active_window.h"
#include "support/combo_keys.h"
#include "sqltools/fsql.h"

#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>

namespace {

using namespace stattest;

class SQLCatchTest : public StatementTest
{
protected:
    TfrmSQLCatch *Open()
    {
        EXPECT_TRUE(Command("actViewSQLCatch"));
        return Child<TfrmSQLCatch>();
    }
    // Types a search and a user and presses Enter in the search box.
    void Search(TfrmSQLCatch *w, const QString &find, const QString &user)
    {
        w->txtFind->setText(find);
        w->cmbUser->setEditText(user);
        w->txtFind->setFocus();
        QTest::keyClick(w->txtFind, Qt::Key_Return);
        Flush();
    }
    void SelectRow(TfrmSQLCatch *w, int row)
    {
        ASSERT_GE(row, 0);
        w->lstTrace->setCurrentItem(w->lstTrace->topLevelItem(row));
        Flush();
    }
};

TEST_F(SQLCatchTest, ListsTheOwnStatementsInSecondsAndHidesRolesThatAreGone)
{
    Db("SELECT pg_sleep(0.5)");
    Db("SELECT 4711, 1 AS answer_x");
    Db("SELECT count(*) AS \"件数\" FROM pg_class WHERE relname = '受注明細'");
    const QString role = testdb::uniqueName("tss_role");
    PGconn *other = ConnectAs(role);
    PQclear(PQexec(other, "SELECT 17 AS from_other_role"));

    TfrmSQLCatch *w = Open();
    ASSERT_NE(w, nullptr) << Boxes.join('\n').toStdString();
    EXPECT_EQ(w->windowTitle(), "SQLキャッチ - " + Conn->Identity());
    EXPECT_EQ(w->cmbUser->currentText(), testdb::params().user) << "the login user is chosen";
    EXPECT_EQ(w->lstTrace->headerItem()->text(3), "処理時間(秒)");

    const int sleep = RowWith(w->lstTrace, 5, "pg_sleep");
    ASSERT_GE(sleep, 0);
    const QStringList row = RowTexts(w->lstTrace, sleep);
    EXPECT_EQ(row.at(0), testdb::params().user);
    EXPECT_EQ(row.at(1), FDatabase);
    EXPECT_EQ(row.at(2), "1");
    const double seconds = row.at(3).toDouble();
    EXPECT_GE(seconds, 0.45) << row.at(3).toStdString();
    EXPECT_LT(seconds, 2.0) << "seconds, not milliseconds: " << row.at(3).toStdString();
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d{6}$").match(row.at(3)).hasMatch()) << row.at(3).toStdString();
    EXPECT_EQ(row.at(4), "1");
    EXPECT_EQ(w->lstTrace->topLevelItem(sleep)->textAlignment(3) & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(RowWith(w->lstTrace, 5, "from_other_role"), -1) << "another user's statement";

    // Every user: the other role's statement, until the role is gone.
    w->cmbUser->setCurrentIndex(0);
    ASSERT_EQ(w->cmbUser->currentText(), "(全て)");
    w->actRefresh->trigger();
    Flush();
    const int others = RowWith(w->lstTrace, 5, "from_other_role");
    ASSERT_GE(others, 0);
    EXPECT_EQ(w->lstTrace->topLevelItem(others)->text(0), role);
    DropRole(role, other);
    w->actRefresh->trigger();
    Flush();
    EXPECT_EQ(RowWith(w->lstTrace, 5, "from_other_role"), -1);
    EXPECT_GE(RowWith(w->lstTrace, 5, "answer_x"), 0);
    EXPECT_GE(RowWith(w->lstTrace, 5, "AS \"件数\" FROM pg_class WHERE relname = $1"), 0);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();

    // Selecting a row shows its whole statement below the list.
    SelectRow(w, RowWith(w->lstTrace, 5, "answer_x"));
    EXPECT_EQ(w->txtQuery->text(), "SELECT $1, $2 AS answer_x");
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty()) {
        w->parentWidget()->resize(980, 460);
        Flush();
        w->grab().save(dir + "/sqlcatch.png");
    }
}

TEST_F(SQLCatchTest, SearchesEveryColumnAndFiltersByUser)
{
    // Aliases are no part of what the view tells statements apart by: the statements differ
    // in their expressions.
    for (int i = 0; i < 37; ++i)
        Db("SELECT count(*) AS Counted_Often FROM pg_class");
    Db("SELECT 2, 3 AS \"日本語の列\"");
    TfrmSQLCatch *w = Open();
    ASSERT_NE(w, nullptr);
    const QString user = testdb::params().user;
    struct Case {
        QString find, user;
        QString expect;  // a text of a row that must be listed
        bool listed;
    };
    const QList<Case> cases{
        {"counted_often", user, "Counted_Often", true},          // case ignored
        {"COUNTED%OFTEN", user, "Counted_Often", true},          // "%" a wildcard
        {"37", user, "Counted_Often", true},                     // the call count
        {"日本語", user, "日本語の列", true},
        {"no such text", user, "Counted_Often", false},
        {"", user.left(3).toUpper(), "Counted_Often", true},     // part of the user, any case
        {"", "nosuchuser", "Counted_Often", false},
        {"counted", "(全て)", "Counted_Often", true},
        {"a\\", "(全て)", "Counted_Often", false},               // a trailing backslash is no error
    };
    for (const Case &c : cases) {
        Boxes.clear();
        Search(w, c.find, c.user);
        EXPECT_TRUE(Boxes.isEmpty()) << c.find.toStdString() << ": " << Boxes.join('\n').toStdString();
        EXPECT_EQ(RowWith(w->lstTrace, 5, c.expect) >= 0, c.listed) << c.find.toStdString() << " / " << c.user.toStdString();
    }
    Search(w, "37", user);
    const int row = RowWith(w->lstTrace, 5, "Counted_Often");
    ASSERT_GE(row, 0);
    EXPECT_EQ(w->lstTrace->topLevelItem(row)->text(2), "37");

    // The numeric column sorts as numbers.
    Search(w, "", "(全て)");
    const int calls = 2;
    w->lstTrace->ColumnClick(calls);
    w->lstTrace->ColumnClick(calls);
    EXPECT_EQ(w->lstTrace->topLevelItem(0)->text(calls), "37") << "descending by calls";
}

// Two users whose names differ only in letter case (the lower-name option off): the user box
// keeps the one chosen from its list with the keyboard, and the list then shows that user's
// statements and no other's. Before, the box's lower-case input turned the chosen "…_Role"
// into "…_role", and a user chosen from the list was only a containment test without regard
// to case, which took the look-alike's statements too.
TEST_F(SQLCatchTest, AUserChosenFromTheListStaysThatUser)
{
    TkdOption::Global().UseLowerName = false;
    const testdb::Params &p = testdb::params();
    const QString base = testdb::uniqueName("cu");
    const QString upper = base + "_Role";
    const QString lower = base + "_role";
    struct TRoles {
        QStringList Names;
        QList<PGconn *> Conns;
        ~TRoles()
        {
            for (PGconn *c : Conns)
                PQfinish(c);
            testdb::ConnPtr admin = testdb::connect();
            for (const QString &r : Names)
                testdb::exec(admin.get(), "DROP ROLE IF EXISTS " + QuoteIdentifier(r, true));
        }
    } roles;
    for (const QString &r : {upper, lower}) {
        testdb::exec(testdb::connect().get(), "CREATE ROLE " + QuoteIdentifier(r, true) + " LOGIN PASSWORD " + QuoteLiteral(p.password));
        roles.Names << r;
        PGconn *c = PQconnectdb(QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
                                    .arg(p.host, p.port, r, p.password, FDatabase)
                                    .toUtf8()
                                    .constData());
        roles.Conns << c;
        ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        testdb::exec(c, r == upper ? "SELECT count(*) FROM pg_class" : "SELECT count(*) FROM pg_namespace");
    }
    TfrmSQLCatch *w = Open();
    ASSERT_NE(w, nullptr);
    // The mixed-case name shows as SQL writes it.
    const QString failed = combokeys::Choose(w->cmbUser, "\"" + upper + "\"");
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    EXPECT_EQ(w->cmbUser->currentText(), "\"" + upper + "\"");
    // Enter in the box reads the list for the user shown.
    w->txtFind->clear();
    QTest::keyClick(w->cmbUser, Qt::Key_Return);
    Flush();
    EXPECT_EQ(w->cmbUser->currentText(), "\"" + upper + "\"");
    ASSERT_GE(RowWith(w->lstTrace, 5, "FROM pg_class"), 0);
    for (int r = 0; r < w->lstTrace->topLevelItemCount(); ++r)
        EXPECT_EQ(w->lstTrace->topLevelItem(r)->text(0), upper) << r;
    // A part of the name typed in any case still finds both.
    w->cmbUser->lineEdit()->selectAll();
    QTest::keyClicks(w->cmbUser, base.toUpper());
    QTest::keyClick(w->cmbUser, Qt::Key_Return);
    Flush();
    EXPECT_GE(RowWith(w->lstTrace, 5, "FROM pg_class"), 0);
    EXPECT_GE(RowWith(w->lstTrace, 5, "FROM pg_namespace"), 0);
}

// A role chosen from the user box's list is a catalog name: the box shows each role as SQL
// writes it (the twin by a trailing blank reads `"name "`), and the role picked by that line
// lists its statements and never those of a role whose name differs by a trailing blank or
// holds it; typed text still finds every role containing it, in any case.
TEST_F(SQLCatchTest, ARoleChosenFromTheListShowsItsOwnStatementsOnly)
{
    const QString role = testdb::uniqueName("tsu");
    const QStringList roles{role, role + " ", role + "x"};
    for (int i = 0; i < roles.size(); ++i)
        PQclear(PQexec(ConnectAs(roles.at(i)), QStringLiteral("SELECT %1 AS by_look_alike_%2").arg(4700 + i).arg(i).toUtf8()));
    TfrmSQLCatch *w = Open();
    ASSERT_NE(w, nullptr);
    auto listed = [&] {
        QStringList seen;
        for (int i = 0; i < roles.size(); ++i)
            if (RowWith(w->lstTrace, 5, QStringLiteral("by_look_alike_%1").arg(i)) >= 0)
                seen << roles.at(i);
        return seen;
    };
    const QStringList shown{role, "\"" + role + " \"", role + "x"};
    for (int i = 0; i < roles.size(); ++i) {
        const QString &chosen = roles.at(i);
        const QString failed = combokeys::Choose(w->cmbUser, shown.at(i));
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        w->actRefresh->trigger();
        Flush();
        EXPECT_EQ(listed(), QStringList{chosen}) << "[" << chosen.toStdString() << "]";
        const int row = RowWith(w->lstTrace, 5, QStringLiteral("by_look_alike_%1").arg(roles.indexOf(chosen)));
        ASSERT_GE(row, 0);
        EXPECT_EQ(w->lstTrace->topLevelItem(row)->text(0), chosen);
    }
    Search(w, "by_look_alike", role.left(role.size() - 2).toUpper());
    EXPECT_EQ(listed(), roles) << "typed text: every role containing it";
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

TEST_F(SQLCatchTest, ResetAsksClearsAndAFailedOneKeepsTheList)
{
    LockExclusive();
    Db("SELECT 1 AS before_reset");
    TfrmSQLCatch *w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_GE(RowWith(w->lstTrace, 5, "before_reset"), 0);

    Answers = {IDNO};
    Boxes.clear();
    w->actSQLClear->trigger();
    Flush();
    EXPECT_EQ(Boxes, QStringList{"pg_stat_statementsの情報をクリアしますか？"});
    EXPECT_EQ(Requests.back().flags & MB_DEFBUTTON2, MB_DEFBUTTON2) << "No is the default";
    EXPECT_GE(RowWith(w->lstTrace, 5, "before_reset"), 0);

    Answers = {IDYES};
    Boxes.clear();
    w->actSQLClear->trigger();
    Flush();
    EXPECT_EQ(Boxes, (QStringList{"pg_stat_statementsの情報をクリアしますか？", "クリアしました。"}));
    EXPECT_EQ(RowWith(w->lstTrace, 5, "before_reset"), -1) << "the list was read again";

    // A reset the server refuses: its message, the list as it was.
    Db("SELECT 1 AS after_reset");
    w->actRefresh->trigger();
    Flush();
    const int rows = w->lstTrace->topLevelItemCount();
    ASSERT_GE(RowWith(w->lstTrace, 5, "after_reset"), 0);
    Db("DROP EXTENSION pg_stat_statements");
    Answers = {IDYES};
    Boxes.clear();
    w->actSQLClear->trigger();
    Flush();
    ASSERT_EQ(Boxes.size(), 2);
    EXPECT_TRUE(Boxes.at(1).startsWith("エラーが発生しました。\r\n")) << Boxes.at(1).toStdString();
    EXPECT_TRUE(Boxes.at(1).contains("pg_stat_statements_reset")) << Boxes.at(1).toStdString();
    EXPECT_EQ(w->lstTrace->topLevelItemCount(), rows);
    EXPECT_GE(RowWith(w->lstTrace, 5, "after_reset"), 0);
}

TEST_F(SQLCatchTest, HandsTheStatementToThePlanAndTheAdviserWithVariables)
{
    Db("CREATE TABLE emp (id int, dept int)");
    Db("SELECT * FROM emp WHERE dept = 3 AND id > 10");
    TfrmSQLCatch *w = Open();
    ASSERT_NE(w, nullptr);
    const int row = RowWith(w->lstTrace, 5, "FROM emp");
    ASSERT_GE(row, 0);
    EXPECT_FALSE(w->actExplan->isEnabled()) << "no row selected";
    SelectRow(w, row);
    ASSERT_TRUE(w->actExplan->isEnabled());
    const QString recorded = "SELECT * FROM emp WHERE dept = $1 AND id > $2";
    EXPECT_EQ(w->txtQuery->text(), recorded);

    w->actSQLCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), recorded) << "the copy keeps the recorded text";

    // The plan: a new SQL window in plan mode, asking for the two values.
    Boxes.clear();
    w->actExplan->trigger();
    Flush();
    auto *sql = Child<TfrmSQL>();
    ASSERT_NE(sql, nullptr) << Boxes.join('\n').toStdString();
    EXPECT_EQ(sql->txtSQL->text(), "SELECT * FROM emp WHERE dept = :p1 AND id > :p2");
    EXPECT_TRUE(sql->btnExplan->isChecked());
    EXPECT_EQ(sql->grdParam->RowCount(), 3) << "the bind grid asks for p1 and p2";
    EXPECT_EQ(sql->OwnerForm(), Conn);

    // The index adviser: a new adviser with the statement, its variables asked for too.
    ShowThroughTaskBar(w);
    SelectRow(w, RowWith(w->lstTrace, 5, "FROM emp"));
    w->actIndexAdviser->trigger();
    Flush();
    auto *adviser = Child<TfrmIndexAdviser>();
    ASSERT_NE(adviser, nullptr);
    EXPECT_EQ(adviser->txtSQL->text(), "SELECT * FROM emp WHERE dept = :p1 AND id > :p2");

    // A double click opens the plan as well.
    const int before = int(Main->ChildWindows().size());
    ShowThroughTaskBar(w);
    QTreeWidgetItem *item = w->lstTrace->topLevelItem(RowWith(w->lstTrace, 5, "FROM emp"));
    w->lstTrace->setCurrentItem(item);
    Q_EMIT w->lstTrace->itemDoubleClicked(item, 0);
    Flush();
    EXPECT_EQ(int(Main->ChildWindows().size()), before + 1);
}

TEST_F(SQLCatchTest, WorkbookAndClipboardTakeWholeStatementsOnOneLine)
{
    Db("SELECT 1 AS a_col,\r\n       2 AS b_col, 3");
    QString longText = "SELECT 1 AS long_one";
    for (int i = 0; i < 1500; ++i)
        longText += QStringLiteral(",\n %1 AS col_%1").arg(i);
    Db(longText);
    TfrmSQLCatch *w = Open();
    ASSERT_NE(w, nullptr);
    const int twoLines = RowWith(w->lstTrace, 5, "a_col");
    const int longRow = RowWith(w->lstTrace, 5, "long_one");
    ASSERT_GE(twoLines, 0);
    ASSERT_GE(longRow, 0);
    const QString recordedLong = ListCellText(w->lstTrace->topLevelItem(longRow), 5);
    EXPECT_GT(recordedLong.size(), 20000);
    EXPECT_LT(w->lstTrace->topLevelItem(longRow)->text(5).size(), 2100) << "the cell shows a part";
    SelectRow(w, longRow);
    EXPECT_EQ(w->txtQuery->text(), recordedLong) << "the editor shows it whole";

    // Clipboard: TAB-separated, no heading, every line ends with CR LF, line breaks as blanks.
    TkdOption::Global().PasteDialog = false;
    TkdOption::Global().PasteColumn = 0;
    Boxes.clear();
    w->actCopy->trigger();
    Flush();
    EXPECT_EQ(Boxes, QStringList{"クリップボードに出力しました。"});
    const QString text = QApplication::clipboard()->text();
    QStringList lines = text.split("\r\n");
    ASSERT_EQ(lines.takeLast(), "");
    ASSERT_EQ(lines.size(), w->lstTrace->topLevelItemCount());
    const QStringList first = lines.at(twoLines).split('\t');
    ASSERT_EQ(first.size(), 6);
    EXPECT_EQ(first.at(5), "SELECT $1 AS a_col,        $2 AS b_col, $3");
    EXPECT_EQ(lines.at(longRow).split('\t').at(5), OneLineText(recordedLong));

    // Comma-separated as asked; the statement's own commas are not quoted.
    TkdOption::Global().PasteDialog = true;
    OnBox = [](MessageBoxRequest &r) {
        if (!r.items.isEmpty())
            r.items[0].Checked = true;
    };
    Answers = {IDYES};
    Boxes.clear();
    w->actCopy->trigger();
    Flush();
    OnBox = nullptr;
    EXPECT_EQ(TkdOption::Global().PasteColumn, 1);
    EXPECT_GT(QApplication::clipboard()->text().split("\r\n").at(twoLines).split(',').size(), 6);

    // Workbook: SQLCATCH.xlsx exists, so SQLCATCH01.xlsx is proposed; the cells hold the
    // whole statements on one line, the counts as numbers.
    QTemporaryDir dir;
    QFile taken(dir.filePath("SQLCATCH.xlsx"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    TkdOption::Global().ExcelDir = dir.path() + "/";
    QString proposed;
    const QString file = dir.filePath("out/stat.xlsx");
    auto previous = SetSaveFileHook([&](const TSaveFileRequest &r) -> std::optional<QString> {
        proposed = r.FileName;
        return file;
    });
    Boxes.clear();
    w->actExcel->trigger();
    Flush();
    SetSaveFileHook(previous);
    EXPECT_EQ(proposed, dir.filePath("SQLCATCH01.xlsx"));
    EXPECT_EQ(Boxes, QStringList{"ファイルに出力しました。"});
    const QJsonObject sheet = wbtest::sheetOf(wbtest::dump(file), 0);
    EXPECT_EQ(wbtest::cellOf(sheet, "A1").value("v").toString(), "ﾕｰｻﾞｰ");
    EXPECT_EQ(wbtest::cellOf(sheet, "F1").value("v").toString(), "SQL");
    const QString r2 = QString::number(twoLines + 2);
    EXPECT_EQ(wbtest::cellOf(sheet, "F" + r2).value("v").toString(), "SELECT $1 AS a_col,        $2 AS b_col, $3");
    EXPECT_EQ(wbtest::cellOf(sheet, "C" + r2).value("v").toDouble(), 1.0) << "the count is a number";
    EXPECT_EQ(wbtest::cellOf(sheet, "F" + QString::number(longRow + 2)).value("v").toString().size(),
              OneLineText(recordedLong).size());
}

TEST_F(SQLCatchTest, EscStopsTheClipboardWithTheRowsSoFar)
{
    // Statements of different shapes (the view keeps one row per shape).
    QString sum = QStringLiteral("SELECT 1");
    for (int i = 0; i < 40; ++i)
        Db(sum += QStringLiteral(" + 1"));
    TfrmSQLCatch *w = Open();
    ASSERT_NE(w, nullptr);
    const int total = w->lstTrace->topLevelItemCount();
    ASSERT_GE(total, 40);
    QApplication::clipboard()->setText("old");
    // Esc waits in the queue when the copy starts: it stops before the first row.
    QCoreApplication::postEvent(w->lstTrace, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    Boxes.clear();
    w->actCopy->trigger();
    Flush();
    EXPECT_EQ(Boxes, QStringList{"クリップボードへの出力を中断しました。"});
    EXPECT_LT(QApplication::clipboard()->text().count("\r\n"), total);
}

TEST_F(SQLCatchTest, OneWindowPerConnectionClosedWithItsConnection)
{
    TfrmSQLCatch *w = Open();
    ASSERT_NE(w, nullptr);
    ExpectOneWindowClosedWithItsConnection(w, "actViewSQLCatch", "SQLキャッチ(&O)",
                                           {"表示(&V)", "クリア(&C)", "-", "Excel出力", "クリップボード出力"});
}

TEST_F(SQLCatchTest, AStatementOfAMegabyteIsShownCutAndTakenWhole)
{
    // Comments stay in the recorded text; constants would become $n.
    QString comment;
    for (int i = 0; i < 22000; ++i)
        comment += QStringLiteral("line %1 of a long comment with some words\r\n").arg(i, 5, 10, QChar('0'));
    ASSERT_GT(comment.size(), 1000000);
    Db("SELECT 1 AS mega /* " + comment + " */");
    TfrmSQLCatch *w = Open();
    ASSERT_NE(w, nullptr);
    const int row = RowWith(w->lstTrace, 5, "AS mega");
    ASSERT_GE(row, 0);
    QTreeWidgetItem *item = w->lstTrace->topLevelItem(row);
    const QString whole = ListCellText(item, 5);
    EXPECT_GT(whole.size(), 1000000);
    EXPECT_LT(item->text(5).size(), 2100);
    SelectRow(w, row);
    EXPECT_EQ(w->txtQuery->text().size(), whole.size());
    w->actSQLCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), whole);
    TkdOption::Global().PasteDialog = false;
    w->actCopy->trigger();
    Flush();
    EXPECT_TRUE(QApplication::clipboard()->text().contains(OneLineText(whole)));

    // A workbook cell holds at most 32,767 characters: the statement's beginning, and the
    // closing message says that a cell was cut.
    QTemporaryDir dir;
    const QString file = dir.filePath("mega.xlsx");
    auto previous = SetSaveFileHook([&](const TSaveFileRequest &) -> std::optional<QString> { return file; });
    Boxes.clear();
    w->actExcel->trigger();
    Flush();
    SetSaveFileHook(previous);
    EXPECT_EQ(Boxes, QStringList{"ファイルに出力しました。\r\n1 個のセルの文字列が長すぎるため、32,767 文字で切り詰めました。"});
    const QJsonObject sheet = wbtest::sheetOf(wbtest::dump(file), 0);
    const QString cell = wbtest::cellOf(sheet, "F" + QString::number(row + 2)).value("v").toString();
    EXPECT_EQ(cell, OneLineText(whole).left(32767));
}

TEST_F(SQLCatchTest, ALostConnectionIsReportedOnce)
{
    TfrmSQLCatch *w = Open();
    ASSERT_NE(w, nullptr);
    Db(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(Conn->GetMySID()));
    Boxes.clear();
    w->actRefresh->trigger();
    Flush();
    EXPECT_EQ(Boxes.size(), 1) << Boxes.join('\n').toStdString();
    EXPECT_EQ(Child<TfrmSQLCatch>(), w) << "the window stays";
    EXPECT_TRUE(w->actRefresh->isEnabled());
}

class SQLCatchWithoutViewTest : public StatementTest
{
protected:
    bool WithView() const override { return false; }
};

TEST_F(SQLCatchWithoutViewTest, TheMissingViewIsReportedAndNoWindowOpens)
{
    Boxes.clear();
    EXPECT_TRUE(Command("actViewSQLCatch"));
    EXPECT_EQ(Boxes, QStringList{"pg_stat_statementsがpublicスキーマに存在しない為、\r\n表示する事が出来ません。"});
    EXPECT_EQ(Child<TfrmSQLCatch>(), nullptr);
    EXPECT_EQ(Requests.back().flags & MB_ICONWARNING, MB_ICONWARNING);
}

// The view present, its module not loaded by the server.
class SQLCatchWithoutModuleTest : public StatementTest
{
protected:
    bool WithView() const override { return false; }
    void BeforeLogon() override
    {
        StatementTest::BeforeLogon();
        if (!HasFatalFailure())
            CreateViewWithoutModule();
    }
};

TEST_F(SQLCatchWithoutModuleTest, TheServersMessageIsShownOnceAndNoWindowOpens)
{
    Boxes.clear();
    EXPECT_TRUE(Command("actViewSQLCatch"));
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join('\n').toStdString();
    EXPECT_TRUE(Boxes.first().contains(ModuleNotLoadedMessage())) << Boxes.first().toStdString();
    EXPECT_EQ(Child<TfrmSQLCatch>(), nullptr);
    // The connection goes on.
    EXPECT_NO_THROW(Conn->ExecuteSQL("SELECT 1"));
}

// Esc while the list's statement waits for the server: the read ends at once and quietly
// with an empty list and its commands off, no block stays open, and once the server answers
// again the list reads as before.
TEST_F(SQLCatchTest, EscWhileTheListWaitsForTheServerEndsTheReadQuietly)
{
    Db("SELECT 4711 AS before_the_lock");
    TfrmSQLCatch *w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_GE(RowWith(w->lstTrace, 5, "before_the_lock"), 0);
    {
        // A lock on the view (a view over a function: nothing else is locked with it).
        TSlowRead slow(FDatabase, "public.pg_stat_statements");
        ASSERT_TRUE(slow.Held());
        Boxes.clear();
        ASSERT_TRUE(slow.ExpectEscEndsTheRead(w->lstTrace, "FROM public.pg_stat_statements s",
                                              [&] { w->actRefresh->trigger(); }));
        Flush();
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
        EXPECT_EQ(w->lstTrace->topLevelItemCount(), 0);
        EXPECT_FALSE(w->actExcel->isEnabled());
        EXPECT_FALSE(w->actCopy->isEnabled());
    }
    w->actRefresh->trigger();
    Flush();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    EXPECT_GE(RowWith(w->lstTrace, 5, "before_the_lock"), 0);
    EXPECT_TRUE(w->actExcel->isEnabled());
}

// The rows are made with a look at the event loop every few milliseconds: Esc while they are
// made ends the fill with the rows made so far, sorted by the list's key, and the commands
// follow; the next read lists every statement again. Each row is made slow (the fill's row
// hook), so that the fill lasts long enough for its looks.
TEST_F(SQLCatchTest, EscWhileTheRowsAreMadeKeepsTheRowsSoFar)
{
    // 200 statements of another shape each (the view takes statements apart by their shape,
    // not their values or names): 1 to 200 values. Each runs three times: the server's view
    // holds a bounded number of statements and, when the tests beside this one fill it, drops
    // the least used first, which statements run once would be.
    QString values;
    for (int i = 1; i <= 200; ++i) {
        values += (i > 1 ? QStringLiteral(", ") : QString()) + QString::number(i);
        for (int run = 0; run < 3; ++run)
            Db(QStringLiteral("SELECT ") + values);
    }
    TfrmSQLCatch *w = Open();
    ASSERT_NE(w, nullptr);
    const int all = w->lstTrace->topLevelItemCount();
    ASSERT_GE(all, 200);
    // Esc is looked for while a window of the program is active, as a user's Esc comes: the
    // window's activation (through the event queue) is waited for.
    ASSERT_TRUE(testwin::ActivateAndWait(w));
    // Esc comes once 50 rows are made.
    int made = 0;
    const auto oldHook = TListFill::SetRowHook([&made, w] {
        if (++made == 50)
            QCoreApplication::postEvent(w->lstTrace, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QThread::msleep(1);
    });
    w->actRefresh->trigger();
    TListFill::SetRowHook(oldHook);
    Flush();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    const int kept = w->lstTrace->topLevelItemCount();
    EXPECT_GE(kept, 50) << "the rows made before Esc stay";
    EXPECT_LT(kept, all) << "Esc ended the fill";
    EXPECT_EQ(w->actExcel->isEnabled(), kept > 0);
    w->actRefresh->trigger();
    Flush();
    // Every statement again (and those the reads themselves added to the view).
    EXPECT_GE(w->lstTrace->topLevelItemCount(), all);
}

// The Esc hint stands in the status bar while the list is read and gives way to the object
// count once the read ends, by its end, a search or Esc; it stayed after every read.
TEST_F(SQLCatchTest, TheEscHintLeavesTheStatusBarWhenTheReadEnds)
{
    Db("SELECT 4711 AS before_the_lock");
    auto idle = [this](const char *After) {
        SCOPED_TRACE(After);
        const QString text = Main->StatusText(2);
        EXPECT_FALSE(text.contains("[ESC]")) << text.toStdString();
        EXPECT_TRUE(text.endsWith("個のオブジェクトがあります。") || text.endsWith("個のオブジェクトを選択中。"))
            << text.toStdString();
    };
    TfrmSQLCatch *w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_GE(RowWith(w->lstTrace, 5, "before_the_lock"), 0);
    idle("the first read");
    Search(w, "before_the", QString());
    ASSERT_GE(RowWith(w->lstTrace, 5, "before_the_lock"), 0);
    idle("a search");

    TSlowRead slow(FDatabase, "public.pg_stat_statements");
    ASSERT_TRUE(slow.Held());
    bool hintWhileReading = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] { hintWhileReading |= Main->StatusText(2).contains("[ESC]"); });
    look.start(5);
    ASSERT_TRUE(slow.ExpectEscEndsTheRead(w->lstTrace, "FROM public.pg_stat_statements s", [&] { w->actRefresh->trigger(); }));
    look.stop();
    Flush();
    EXPECT_TRUE(hintWhileReading);
    idle("Esc");
}

// The program logged on as a role without the right to read other users' statements or to
// reset the statistics.
class SQLCatchAsPlainUserTest : public StatementTest
{
protected:
    void BeforeLogon() override
    {
        StatementTest::BeforeLogon();
        if (HasFatalFailure())
            return;
        Plain = testdb::uniqueName("tss_plain");
        ConnectAs(Plain);
        Db("SELECT 1, 2, 3 AS not_for_plain_eyes");
    }
    QString LogonUser() const override { return Plain; }
    TfrmSQLCatch *OpenCatch()
    {
        EXPECT_TRUE(Command("actViewSQLCatch"));
        return Child<TfrmSQLCatch>();
    }
    QString Plain;
};

TEST_F(SQLCatchAsPlainUserTest, HiddenStatementsKeepOnlyTheCopyAndARefusedResetKeepsTheList)
{
    TfrmSQLCatch *w = OpenCatch();
    ASSERT_NE(w, nullptr) << Boxes.join('\n').toStdString();
    EXPECT_EQ(w->cmbUser->currentText(), Plain);
    w->cmbUser->setCurrentIndex(0);
    w->actRefresh->trigger();
    Flush();
    const int hidden = RowWith(w->lstTrace, 5, "<insufficient privilege>");
    ASSERT_GE(hidden, 0);
    EXPECT_EQ(RowWith(w->lstTrace, 5, "not_for_plain_eyes"), -1);
    w->lstTrace->setCurrentItem(w->lstTrace->topLevelItem(hidden));
    Flush();
    EXPECT_TRUE(w->actSQLCopy->isEnabled());
    EXPECT_FALSE(w->actExplan->isEnabled());
    EXPECT_FALSE(w->actIndexAdviser->isEnabled());
    const int before = int(Main->ChildWindows().size());
    Q_EMIT w->lstTrace->itemDoubleClicked(w->lstTrace->topLevelItem(hidden), 0);
    Flush();
    EXPECT_EQ(int(Main->ChildWindows().size()), before) << "a double click opens no plan either";

    const int rows = w->lstTrace->topLevelItemCount();
    Answers = {IDYES};
    Boxes.clear();
    w->actSQLClear->trigger();
    Flush();
    ASSERT_EQ(Boxes.size(), 2);
    EXPECT_TRUE(Boxes.at(1).startsWith("エラーが発生しました。\r\n")) << Boxes.at(1).toStdString();
    EXPECT_TRUE(Boxes.at(1).contains("permission denied")) << Boxes.at(1).toStdString();
    EXPECT_EQ(w->lstTrace->topLevelItemCount(), rows);
}

} // namespace

// The result of the SQL window over a result of many blocks, as the user meets it on the real
// program: the way to the last record (Ctrl+End in the grid, the last-record button) and the
// copy button read the rest of the result with the event loop running between the blocks,
// Esc stops them, and the copied text is the whole result. The workbook output stopped by Esc
// says so and what the file holds.
#include "controls/kddbgrid.h"
#include "controls/kddbmodel.h"
#include "core/kdcallwait.h"
#include "controls/kdmemo.h"
#include "frames/data_frame.h"
#include "frames/xls_dialog_answer.h"
#include "platform/db/dbquery.h"
#include "platform/workbook_fixture.h"
#include "sqltools/fsql.h"
#include "support/testdb_program.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// More rows than one announcement of rows to the views and than one piece of the copy's
// measuring pass; every seventh value NULL, the others with a tab that the copy quotes.
constexpr int kRows = 140000;
const QString kStatement = QStringLiteral("SELECT g AS n, 'v' || g AS s, CASE WHEN g % 7 = 0 THEN NULL ELSE E'a\\tb' END AS q "
                                          "FROM generate_series(1, 140000) g");

class DataFrameRouteTest : public testdb::ProgramTest
{
protected:
    // Opens the SQL window (Ctrl+S), runs the statement (F9) and puts the focus on the grid.
    TfraData *Run()
    {
        if (!Sql) {
            Sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
        }
        EXPECT_NE(Sql, nullptr);
        if (!Sql)
            return nullptr;
        Sql->txtSQL->setText(kStatement);
        Sql->txtSQL->setFocus();
        Key(Qt::Key_F9);
        TfraData *f = Sql->fraData->Frame();
        f->VisibleGrid()->setFocus();
        Flush();
        return f;
    }
    // Puts an Esc into the event queue of the focused control: it arrives while the next
    // command reads.
    static void PostEsc()
    {
        QWidget *w = QApplication::focusWidget();
        QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
    }
    // Counts the turns of the event loop while `work` runs.
    static int Turns(const std::function<void()> &work)
    {
        int turns = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
        ticker.start(0);
        work();
        ticker.stop();
        return turns;
    }
    TfrmSQL *Sql = nullptr;
};

} // namespace

TEST_F(DataFrameRouteTest, TheWayToTheLastRecordReadsInStepsAndEscStopsIt)
{
    struct Route { const char *name; std::function<void(TfraData *)> go; };
    const Route routes[] = {
        {"Ctrl+End in the grid",
         [](TfraData *f) { QTest::keyClick(f->VisibleGrid(), Qt::Key_End, Qt::ControlModifier); }},
        {"the last-record button", [](TfraData *f) { f->Button(QStringLiteral("btnLast"))->click(); }},
        {"Ctrl+End in the column-wise grid",
         [](TfraData *f) {
             if (f->VisibleGrid() != f->grdData2())
                 f->Button(QStringLiteral("btnGridType"))->click();
             f->VisibleGrid()->setFocus();
             QTest::keyClick(f->VisibleGrid(), Qt::Key_End, Qt::ControlModifier);
         }},
    };
    for (const Route &r : routes) {
        TfraData *f = Run();
        ASSERT_NE(f, nullptr);
        db::Query *q = f->qryData();
        ASSERT_FALSE(q->fetchedAll()) << r.name;

        PostEsc();
        r.go(f);
        EXPECT_FALSE(q->fetchedAll()) << r.name << ": Esc stops the reading";
        EXPECT_EQ(f->VisibleGrid()->CurrentRecord(), 0) << r.name << ": the current record stays";
        EXPECT_EQ(f->Model()->rowCount(), q->fetchedCount()) << r.name << ": the rows read so far are shown";
        Flush(); // the Esc, held back while reading, reaches the grid

        const int turns = Turns([&] { r.go(f); });
        EXPECT_TRUE(q->fetchedAll()) << r.name;
        EXPECT_EQ(f->Model()->rowCount(), kRows) << r.name;
        EXPECT_EQ(f->VisibleGrid()->CurrentRecord(), kRows - 1) << r.name;
        EXPECT_EQ(q->field(0).asString(), QString::number(kRows)) << r.name;
        EXPECT_GT(turns, 0) << r.name << ": the event loop ran while the rows were read";
    }
}

TEST_F(DataFrameRouteTest, TheCopyButtonCopiesTheWholeResultInStepsAndEscStopsIt)
{
    TkdOption &o = TkdOption::Global();
    o.PasteDialog = false;
    o.PasteTitle = tmColumnName;
    o.PasteColumn = 0;
    QString expected = QStringLiteral("n\ts\tq\r\n");
    expected.reserve(kRows * 24);
    for (int g = 1; g <= kRows; ++g)
        expected += QString::number(g) + QStringLiteral("\tv") + QString::number(g)
                    + (g % 7 == 0 ? QStringLiteral("\t\r\n") : QStringLiteral("\t\"a\tb\"\r\n"));

    TfraData *f = Run();
    ASSERT_NE(f, nullptr);
    Boxes.clear();
    const int turns = Turns([f] { f->Button(QStringLiteral("btnCopy"))->click(); });
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("クリップボードに出力しました。")});
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied.size(), expected.size());
    EXPECT_TRUE(copied == expected) << "the copied text differs from the result";
    EXPECT_GT(turns, 0) << "the event loop ran while the text was built";
    EXPECT_EQ(f->Model()->rowCount(), kRows) << "the grid shows the rows the copy read";
    EXPECT_EQ(f->VisibleGrid()->CurrentRecord(), 0) << "the current record stays";
    EXPECT_EQ(f->qryData()->recNo(), 1);
    EXPECT_EQ(f->VisibleGrid()->verticalScrollBar()->value(), 0) << "the grid stays where it was";

    // Esc: the copy stops and says so; what reached the clipboard is the start of the text.
    f = Run();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    Boxes.clear();
    PostEsc();
    f->Button(QStringLiteral("btnCopy"))->click();
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("クリップボードへの出力を中断しました。")});
    const QString part = QApplication::clipboard()->text();
    EXPECT_LT(part.size(), expected.size());
    EXPECT_TRUE(expected.startsWith(part));
    EXPECT_EQ(f->Model()->rowCount(), f->qryData()->fetchedCount());
}

// Long values are copied from the result's own bytes in pieces, with the event loop running
// between them: the text is the whole value, quoted where it must be (the second column, with
// its quotes doubled), and an Esc that comes while the first value is scanned stops the copy
// there and says so. Before, a value of a gigabyte was decoded and quoted in one step that froze
// the window for seconds and that no Esc could stop.
TEST_F(DataFrameRouteTest, LongValuesAreCopiedInPiecesAndEscStopsTheCopyInsideAValue)
{
    TkdOption &o = TkdOption::Global();
    o.PasteDialog = false;
    o.PasteTitle = tmColumnName;
    o.PasteColumn = 0;
    constexpr int kPlain = 20000000;  // "é": 40 MB of UTF-8, copied as it is
    constexpr int kQuoted = 6000000;  // "\"x\t": 18 MB, quoted
    QString expected = QStringLiteral("a\tb\r\n");
    expected.reserve(kPlain + 4 * kQuoted + 16);
    expected += QString(kPlain, QChar(0xE9));
    expected += QStringLiteral("\t\"");
    for (int i = 0; i < kQuoted; ++i)
        expected += QStringLiteral("\"\"x\t");
    expected += QStringLiteral("\"\r\n");

    Sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
    ASSERT_NE(Sql, nullptr);
    Sql->txtSQL->setText(QStringLiteral("SELECT repeat('é', %1) AS a, repeat(E'\"x\\t', %2) AS b").arg(kPlain).arg(kQuoted));
    Sql->txtSQL->setFocus();
    Key(Qt::Key_F9);
    TfraData *f = Sql->fraData->Frame();
    ASSERT_EQ(f->qryData()->fetchedCount(), 1);
    f->VisibleGrid()->setFocus();
    Flush();

    // Counts the turns of the copy's own steps; at the turn escTurn an Esc goes to the grid.
    int turns = 0, escTurn = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!InsideWorkEvents())
            return;
        QApplication::setActiveWindow(Main);
        if (++turns == escTurn) {
            QWidget *grid = f->VisibleGrid();
            QCoreApplication::postEvent(grid, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QCoreApplication::postEvent(grid, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
        }
    });
    ticker.start(0);

    Boxes.clear();
    f->Button(QStringLiteral("btnCopy"))->click();
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("クリップボードに出力しました。")});
    {
        const QString copied = QApplication::clipboard()->text();
        EXPECT_EQ(copied.size(), expected.size());
        EXPECT_TRUE(copied == expected) << "the copied text differs from the result";
    }
    // The record's step and at least the pieces of the first value (scanned, then copied).
    EXPECT_GE(turns, 3) << "the event loop ran inside the values";

    // Esc at the second turn, inside the first value's scan: the next piece's step stops it.
    turns = 0;
    escTurn = 2;
    Boxes.clear();
    f->Button(QStringLiteral("btnCopy"))->click();
    ticker.stop();
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("クリップボードへの出力を中断しました。")});
    const QString part = QApplication::clipboard()->text();
    EXPECT_LT(part.size(), kPlain) << "stopped inside the first value";
    EXPECT_TRUE(expected.startsWith(part));
    Flush();
}

// The workbook output (records as rows, with the heading) stopped with Esc never says
// "ファイルに出力しました。": stopped while the rest of the result is read, it writes nothing and
// says so; stopped while the records are written, the book holds the heading and the records
// written so far, and the message names how many of how many. Before, both said the file was
// written (the first held only the heading, the second the records before the Esc).
TEST_F(DataFrameRouteTest, AWorkbookOutputStoppedByEscSaysSoAndWhatTheFileHolds)
{
    TkdOption &o = TkdOption::Global();
    o.ExcelDialog = false;
    o.ExcelRefresh = false;
    o.ExcelForm.clear();
    o.ExcelSheet.clear();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("stopped.xlsx"));
    // The Esc comes at a turn of the event loop of the output, once the dialog is answered and
    // gone; the main window is then active again, as the window manager makes it (the offscreen
    // platform leaves none active).
    bool answered = false;
    int turns = 0, escTurn = 1;
    AnswerXlsDialog(file, tmColumnName, [&] { answered = true; });
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!answered || !InsideWorkEvents()) // a turn of the output's own steps
            return;
        QApplication::setActiveWindow(Main);
        if (++turns == escTurn) {
            QWidget *grid = Sql->fraData->Frame()->VisibleGrid();
            QCoreApplication::postEvent(grid, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QCoreApplication::postEvent(grid, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
        }
    });
    ticker.start(0);
    struct THook {
        ~THook() { TfrmXlsSQL::ShowHook() = nullptr; }
    } hook;

    // Esc while the rest of the result is read.
    TfraData *f = Run();
    ASSERT_NE(f, nullptr);
    ASSERT_FALSE(f->qryData()->fetchedAll());
    Boxes.clear();
    f->Button(QStringLiteral("btnExcel"))->click();
    Flush();
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("ファイルへの出力を中断しました。\r\nファイルには何も書き込んでいません。")});
    EXPECT_FALSE(QFileInfo::exists(file));

    // Esc while the records are written: the whole result read first (Ctrl+End), then the
    // Esc posted at the third turn of the event loop the output lets run.
    QTest::keyClick(f->VisibleGrid(), Qt::Key_End, Qt::ControlModifier);
    Flush();
    ASSERT_TRUE(f->qryData()->fetchedAll());
    answered = false;
    turns = 0;
    escTurn = 3;
    Boxes.clear();
    f->Button(QStringLiteral("btnExcel"))->click();
    ticker.stop();
    Flush();
    ASSERT_EQ(Boxes.size(), 1);
    static const QRegularExpression said(QStringLiteral(
        "^ファイルへの出力を中断しました。\r\nファイルには 140000 件中、先頭の (\\d+) 件のレコードだけを出力しました。$"));
    const QRegularExpressionMatch m = said.match(Boxes.first());
    ASSERT_TRUE(m.hasMatch()) << Boxes.first().toStdString();
    const int written = m.captured(1).toInt();
    EXPECT_GT(written, 0);
    EXPECT_LT(written, kRows);
    const QJsonObject sheet = wbtest::sheetOf(wbtest::dump(file), 0);
    EXPECT_EQ(sheet.value(QStringLiteral("maxRow")).toInt(), written + 1) << "the heading and the records said";
    const QJsonObject cells = sheet.value(QStringLiteral("cells")).toObject();
    EXPECT_EQ(cells.value(QStringLiteral("A1")).toObject().value(QStringLiteral("v")).toString(), QStringLiteral("n"));
    EXPECT_EQ(cells.value(QStringLiteral("A%1").arg(written + 1)).toObject().value(QStringLiteral("v")).toDouble(), written);
}

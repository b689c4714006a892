// The comment-check window on the sandbox server, opened by the connection window's
// "コメントチェック(&O)" with the windows RegisterProgramWindows registers: the rows of the
// selected routines (procedures included, other kinds left out, every routine scanned from
// program text), the jump into the source editor, both outputs, a routine dropped meanwhile,
// and the colours the comment column is drawn in.
#include "browser/objcommands_fixture.h"
#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "core/kddialogsupport.h"
#include "core/kdsub_text.h"
#include "editors/comment_scan.h"
#include "editors/comment_window.h"
#include "editors/source_editor.h"
#include "main/program_windows.h"
#include "platform/workbook_fixture.h"
#include "support/testdb.h"

#include <QClipboard>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace objcmds;

// Gives each test a schema with one table and five routines, each routine a different scanner
// case: comments of both kinds, an apostrophe that leaves a literal open, a plain comment after
// it, no comment, and a procedure with TABs and a comma. A changed body shifts the row counts and
// line texts the tests expect.
class CommentWindowTest : public ObjectCommandsTest
{
protected:
    void SetUp() override
    {
        ObjectCommandsTest::SetUp();
        // The option is global to the process, so the old value is taken in the same step that
        // sets the new one and kept for TearDown. The base SetUp has to come first, since the
        // lines below use its schema and connection.
        FShowLevel1 = std::exchange(TkdOption::Global().ShowLevel1, true);
        const QString s = QuoteIdentifier(schema(), true);
        const QStringList ddl = {
            "CREATE TABLE %S.t (a int)",
            "CREATE FUNCTION %S.a_comments(x int, y text) RETURNS int LANGUAGE plpgsql AS $$\n"
            "BEGIN -- first\n"
            "  y := 'not -- a comment';\n"
            "  /* a block\n"
            "     over lines */\n"
            "  RETURN x;\n"
            "END$$",
            "CREATE FUNCTION %S.b_open() RETURNS text LANGUAGE plpgsql AS $$\n"
            "BEGIN\n"
            "  RETURN $q$it's$q$; -- hidden behind the open quote\n"
            "END$$",
            "CREATE FUNCTION %S.c_next() RETURNS int LANGUAGE plpgsql AS $$\n"
            "BEGIN\n"
            "  RETURN 1; -- seen all the same\n"
            "END$$",
            "CREATE FUNCTION %S.d_plain(a int) RETURNS int LANGUAGE sql AS 'SELECT a + 1'",
            "CREATE PROCEDURE %S.e_proc() LANGUAGE plpgsql AS $$\n"
            "BEGIN\n"
            "\tNULL;\t-- 日本語のコメント, with a comma\n"
            "END$$",
        };
        // replace() works in place and the list is const, so it runs on a copy. %S already stands
        // for the quoted schema name, which is why the statements put no quotes around it.
        for (const QString &d : ddl)
            exec(QString(d).replace("%S", s));
    }
    void TearDown() override
    {
        // Put back before the base class tears down, or the next test in the process would inherit
        // the changed option.
        TkdOption::Global().ShowLevel1 = FShowLevel1;
        ObjectCommandsTest::TearDown();
    }
    TfrmComment *OpenComment(TfrmObject *f) { return OpenByCommand<TfrmComment>(f, "actComment"); }
    // Rows as "name|arguments|line|comment". Row 0 is the title row and is skipped; column 0 is
    // left out because an OID differs from run to run.
    static QStringList Grid(TfrmComment *m)
    {
        QStringList rows;
        for (int r = 1; r < m->grdComment->RowCount(); ++r) {
            QStringList cells;
            for (int c = 1; c < 5; ++c)
                cells << m->grdComment->Cells(c, r);
            rows << cells.join('|');
        }
        return rows;
    }
    // First data row whose comment contains the text, or -1. Row 0 holds the titles, so callers
    // check for at least 1 before using the result, and the text must be distinctive because the
    // first hit wins.
    static int RowOfLine(TfrmComment *m, const QString &text)
    {
        for (int r = 1; r < m->grdComment->RowCount(); ++r)
            if (m->grdComment->Cells(4, r).contains(text))
                return r;
        return -1;
    }
    static void DoubleClickRow(TfrmComment *m, int row)
    {
        const QModelIndex index = m->grdComment->Model()->IndexOf(4, row);
        const QRect cell = m->grdComment->visualRect(index);
        // A Qt item view treats a double click on a cell that was not pressed before as a mere
        // press, so the single click has to come first. Both go to the viewport because visualRect
        // gives viewport coordinates.
        QTest::mouseClick(m->grdComment->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(m->grdComment->viewport(), Qt::LeftButton, {}, cell.center());
        Flush();
    }
    // Builds a fresh list on every call, so a list taken earlier does not show editors opened
    // since; tests call it again after each action.
    QList<TfrmSource *> SourceEditors() const
    {
        QList<TfrmSource *> list;
        for (QWidget *w : Main->ChildWindows())
            if (auto *x = qobject_cast<TfrmSource *>(w))
                list << x;
        return list;
    }
    bool FShowLevel1 = false;
};

TEST_F(CommentWindowTest, RowsOfTheSelectedRoutines)
{
    TfrmObject *f = OpenWith({"a_comments", "b_open", "c_next", "d_plain", "e_proc", "t"});
    TfrmComment *m = OpenComment(f);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->windowTitle(), "コメントチェック - " + f->Identity());
    EXPECT_EQ(m->Programs().size(), 5) << "the table is left out";
    EXPECT_EQ(m->grdComment->Header(), QStringList({"OID", "プログラム名", "引数", "行番号", "コメント"}));
    const QStringList grid = Grid(m);
    // pg_get_functiondef puts the body after the CREATE, RETURNS, LANGUAGE and AS lines; the
    // rows follow the list's order whatever it is.
    auto rowsOf = [&](const QString &name) {
        QStringList out;
        bool in = false;
        for (int r = 1; r < m->grdComment->RowCount(); ++r) {
            const QString first = m->grdComment->Cells(1, r);
            // A blank name means the row still belongs to the routine above, so the flag is left
            // alone. For a_comments the names read "a_comments", "", "": all three rows are taken,
            // and the next non-blank name ends the run.
            if (!first.isEmpty())
                in = first == name;
            if (in)
                out << m->grdComment->Cells(3, r) + u'|' + m->grdComment->Cells(4, r);
        }
        return out;
    };
    const QStringList a = rowsOf(u("a_comments"));
    ASSERT_EQ(a.size(), 3) << grid.join('\n').toStdString();
    EXPECT_TRUE(a.at(0).endsWith(u("|BEGIN -- first")));
    EXPECT_TRUE(a.at(1).endsWith(u("|  /* a block")));
    EXPECT_TRUE(a.at(2).endsWith(u("|     over lines */")));
    EXPECT_EQ(a.at(1).section(u'|', 0, 0).toInt(), a.at(0).section(u'|', 0, 0).toInt() + 2)
        << "the literal's line between them is no comment";
    // The scanner knows nothing of $q$ quoting, so the single apostrophe in it's opens a literal
    // that lasts to the end of the definition. Such a routine still gets one row, with "-" in
    // place of a line number.
    EXPECT_EQ(rowsOf(u("b_open")), QStringList({u("-|（コメントはありません）")})) << "the open quote hides the comment";
    const QStringList c = rowsOf(u("c_next"));
    ASSERT_EQ(c.size(), 1) << "the next routine is scanned from program text";
    EXPECT_TRUE(c.first().endsWith(u("-- seen all the same")));
    EXPECT_EQ(rowsOf(u("d_plain")), QStringList({u("-|（コメントはありません）")}));
    EXPECT_EQ(rowsOf(u("e_proc")).size(), 1) << "procedures count as functions";

    // name and arguments on the first row of a routine only; the OID on every row
    const int first = RowOfLine(m, u("BEGIN -- first"));
    ASSERT_GE(first, 1);
    EXPECT_EQ(m->grdComment->Cells(2, first), u("integer,pg_catalog.text"));
    EXPECT_EQ(m->grdComment->Cells(1, first + 1), QString());
    EXPECT_EQ(m->grdComment->Cells(2, first + 1), QString());
    // The catalog holds the bare schema name, so it is compared as a string value here, not in the
    // quoted identifier form SetUp uses.
    const QString oid = scalar(u("SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                                 "WHERE n.nspname = '%1' AND p.proname = 'a_comments'").arg(schema()));
    EXPECT_EQ(m->grdComment->Cells(0, first), oid);
    EXPECT_EQ(m->grdComment->Cells(0, first + 1), oid);
    EXPECT_TRUE(m->grdComment->isColumnHidden(0));
    // This row is the line that closes the block. Its text alone does not show that it begins
    // inside a comment, so the row must carry the start state for the drawing to colour it.
    EXPECT_EQ(m->RowInfo(first + 2).StartState, int(csBlock));
    EXPECT_EQ(m->RowInfo(first + 2).Schema, schema());
    f->close();
    Flush();
}

TEST_F(CommentWindowTest, CommandNeedsAFunctionFirst)
{
    TfrmObject *f = OpenWith({"t"});
    EXPECT_FALSE(f->Action(u("actComment"))->isEnabled());
    // The same list window is used again, so this also shows that the command follows a change of
    // selection.
    SelectRows(f, {"c_next"});
    EXPECT_TRUE(f->Action(u("actComment"))->isEnabled());
    TfrmComment *one = OpenComment(f);
    TfrmComment *two = OpenComment(f);
    EXPECT_NE(one, two) << "every use opens a new window";
    f->close();
    Flush();
    EXPECT_TRUE(SourceEditors().isEmpty());
}

TEST_F(CommentWindowTest, DoubleClickJumpsToTheLineInTheSourceEditor)
{
    TfrmObject *f = OpenWith({"a_comments", "d_plain"});
    TfrmComment *m = OpenComment(f);
    ASSERT_NE(m, nullptr);
    // The double click is aimed at a cell rectangle, so the windows must be visible and laid out
    // first.
    Main->show();
    Flush();
    const int row = RowOfLine(m, u("over lines */"));
    ASSERT_GE(row, 1);
    DoubleClickRow(m, row);
    QList<TfrmSource *> editors = SourceEditors();
    ASSERT_EQ(editors.size(), 1);
    TfrmSource *e = editors.first();
    EXPECT_TRUE(e->SourcePageShown());
    int line = -1, index = -1;
    e->txtSource->getCursorPosition(&line, &index);
    // The editor counts lines from 0 and the grid from 1. Starting both variables at -1 makes a
    // cursor that was not read fail the check.
    EXPECT_EQ(line + 1, m->grdComment->Cells(3, row).toInt());
    EXPECT_EQ(e->txtSource->text(line).trimmed(), u("over lines */")) << "the editor's line is the listed one";

    // the open editor is fronted, not opened again, and jumps to the other line
    const int firstRow = RowOfLine(m, u("BEGIN -- first"));
    // The column comes before the row here, as in Cells. The menu item has no click position to go
    // by, so the row must be made current first.
    m->grdComment->SetCurrentCell(4, firstRow);
    m->mnuSource->trigger();
    Flush();
    ASSERT_EQ(SourceEditors().size(), 1);
    e->txtSource->getCursorPosition(&line, &index);
    EXPECT_EQ(e->txtSource->text(line).trimmed(), u("BEGIN -- first"));

    // the no-comment row opens its routine without a jump
    const int plain = RowOfLine(m, u("（コメントはありません）"));
    ASSERT_GE(plain, 1);
    DoubleClickRow(m, plain);
    editors = SourceEditors();
    ASSERT_EQ(editors.size(), 2);
    editors.last()->txtSource->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 0);
    for (TfrmSource *w : editors)
        w->close();
    Flush();
    f->close();
    Flush();
}

TEST_F(CommentWindowTest, OutputsToClipboardAndWorkbook)
{
    TfrmObject *f = OpenWith({"e_proc", "d_plain"});
    TfrmComment *m = OpenComment(f);
    ASSERT_NE(m, nullptr);
    const int rows = m->grdComment->RowCount() - 1;
    ASSERT_EQ(rows, 2);

    const QString text = CopyThroughQuestion(m->actCopy);
    const QStringList lines = text.split(u("\r\n"));
    // Two rows that each end in CR LF split into three parts, the last one empty. A title row
    // would make it four.
    ASSERT_EQ(lines.size(), 3) << text.toStdString();
    EXPECT_EQ(lines.last(), QString()) << "every row ends with CR LF, no title row";
    for (int r = 0; r < 2; ++r)
        EXPECT_TRUE(lines.at(r).startsWith(m->grdComment->Cells(0, r + 1) + u(","))) << "the OID comes first";
    EXPECT_TRUE(text.contains(u("\tNULL;\t-- 日本語のコメント, with a comma"))) << "no quotes around a comma";
    EXPECT_TRUE(text.contains(u(",-,（コメントはありません）\r\n")));

    QTemporaryDir dir;
    // The out folder does not exist in the new temporary directory, so saving also depends on it
    // being created on the way.
    const QString file = dir.filePath(u("out/COMMENT.xlsx"));
    SaveWorkbookThroughDialog(m->actExcel, file, u("COMMENT.xlsx"), u("ファイルに出力しました。"));
    const QJsonObject sheet = wbtest::sheetOf(wbtest::dump(file), 0);
    EXPECT_EQ(wbtest::cellOf(sheet, u("A1")).value(u("v")).toString(), u("OID"));
    EXPECT_EQ(wbtest::cellOf(sheet, u("E1")).value(u("v")).toString(), u("コメント"));
    // Unlike the clipboard text, the sheet has a title row, and its rows count from 1: grid row 1
    // is sheet row 2, and grid column 4 is E. So E3 is compared with column 4 of grid row 2.
    EXPECT_EQ(wbtest::cellOf(sheet, u("B2")).value(u("v")).toString(), m->grdComment->Cells(1, 1));
    EXPECT_EQ(wbtest::cellOf(sheet, u("E3")).value(u("v")).toString(), m->grdComment->Cells(4, 2));
    f->close();
    Flush();
}

TEST_F(CommentWindowTest, RoutineDroppedMeanwhileIsReportedAndTheRestListed)
{
    TfrmObject *f = OpenWith({"a_comments", "c_next"});
    TfrmComment *m = OpenComment(f);
    ASSERT_NE(m, nullptr);
    exec(u("DROP FUNCTION %1.c_next()").arg(QuoteIdentifier(schema(), true)));
    // Cleared so that the count below covers the refresh alone.
    Boxes.clear();
    m->actRefresh->trigger();
    Flush();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.first().startsWith(u("定義情報を読み込めませんでした。")));
    EXPECT_TRUE(Boxes.first().contains(u("c_next()")));
    // These are the three rows of a_comments. The dropped routine gets no row at all, not even the
    // no-comment one.
    EXPECT_EQ(Grid(m).size(), 3) << Grid(m).join('\n').toStdString();
    EXPECT_EQ(RowOfLine(m, u("seen all the same")), -1);
    f->close();
    Flush();
}

TEST_F(CommentWindowTest, CommentColumnIsDrawnInColour)
{
    TfrmObject *f = OpenWith({"a_comments", "d_plain", "e_proc"});
    TfrmComment *m = OpenComment(f);
    ASSERT_NE(m, nullptr);
    // The window may sit inside a frame widget, in which case the frame is what has to be resized
    // and shown.
    QWidget *frame = m->parentWidget() ? m->parentWidget() : m;
    frame->resize(900, 360);
    frame->show();
    Flush();
    // column 4 takes the rest of the width
    EXPECT_EQ(m->grdComment->columnWidth(4), m->grdComment->viewport()->width() - 150 - 100 - 50 - 3);
    // pixels clearly of the colour's hue (text edges are blended with the background)
    auto countIn = [&](int row, const QColor &colour) {
        const QRect cell = m->grdComment->visualRect(m->grdComment->Model()->IndexOf(4, row));
        const QImage img = m->grdComment->viewport()->grab(cell).toImage();
        const bool red = colour.red() > colour.green();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor p(img.pixel(x, y));
                // Half-blended with white, green (0,128,0) becomes about (128,192,128), a lead of
                // 64, so its limit is 40; red becomes about (255,128,128), a lead of 127, and can
                // be held to 80. Black or grey text has equal channels and counts for neither.
                n += red ? p.red() > p.green() + 80 && p.red() > p.blue() + 80
                         : p.green() > p.red() + 40 && p.green() > p.blue() + 40;
            }
        return n;
    };
    const int green = countIn(RowOfLine(m, u("over lines */")), QColor(0, 128, 0));
    EXPECT_GT(green, 10) << "a line inside a block comment is green";
    EXPECT_EQ(countIn(RowOfLine(m, u("over lines */")), QColor(255, 0, 0)), 0);
    // The no-comment text is a notice of the window, not source, and is drawn in red; the next
    // check makes sure it is not also coloured as a comment.
    EXPECT_GT(countIn(RowOfLine(m, u("（コメントはありません）")), QColor(255, 0, 0)), 10);
    EXPECT_EQ(countIn(RowOfLine(m, u("（コメントはありません）")), QColor(0, 128, 0)), 0);
    // Saves a picture only when the variable is set; the result of saving is not checked, so it
    // cannot fail the test.
    if (const QByteArray dirName = qgetenv("VANTOR_SHOT_DIR"); !dirName.isEmpty())
        frame->grab().save(QString::fromLocal8Bit(dirName) + "/comment_check.png");
    f->close();
    Flush();
}

} // namespace

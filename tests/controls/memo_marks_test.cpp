// The marks the editor paints over its text (tab, blank, full-width blank, line end, end of
// text, the caret row's underline): where they stand, and that a paint reads only what it
// shows of a line, however long, so an editor holding a pasted 10 MB line keeps no processor
// busy.
#include "controls/kdmemo.h"
#include "controls/memo_fixture.h"
#include "support/qstring_printer.h"
#include "core/msghook.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <ctime>

namespace {

struct MemoMarksTest : public MemoWindowFixture<640, 300> {
    void SetUp() override
    {
        MemoWindowFixture::SetUp();
        // Each mark in a colour of its own (stored as 0xBBGGRR).
        TkdMemoProp prop = memo->Prop();
        prop.Marks.TabMark = {0x0000FF, true};       // red
        prop.Marks.SemiSpaceMark = {0x00FF00, true}; // green
        prop.Marks.SpaceMark = {0xFF0000, true};     // blue
        prop.Marks.RetMark = {0xFF00FF, true};       // magenta
        prop.Marks.EofMark = {0x00FFFF, true};       // yellow
        prop.Marks.Underline = {0x008080, true};     // olive
        memo->ApplyProp(prop);
        QApplication::processEvents();
    }
    long Call(unsigned int msg, unsigned long w = 0, long l = 0) const { return memo->SendScintilla(msg, w, l); }
    // The cell of the character at `index` of `line` (bytes wide), in the viewport.
    QRect Cell(int line, int index, int bytes = 1) const
    {
        using B = QsciScintillaBase;
        const long pos = memo->positionFromLineIndex(line, index);
        const int x0 = int(Call(B::SCI_POINTXFROMPOSITION, 0UL, pos));
        const int x1 = int(Call(B::SCI_POINTXFROMPOSITION, 0UL, pos + bytes));
        const int y = int(Call(B::SCI_POINTYFROMPOSITION, 0UL, pos));
        return QRect(x0, y, qMax(2, x1 - x0), int(Call(B::SCI_TEXTHEIGHT, 0UL)));
    }
    // Whether some pixel of `r` is drawn in (about) colour c.
    static bool Painted(const QImage &img, const QRect &r, const QColor &c)
    {
        for (int y = qMax(0, r.top()); y <= qMin(img.height() - 1, r.bottom()); ++y)
            for (int x = qMax(0, r.left()); x <= qMin(img.width() - 1, r.right()); ++x) {
                const QColor p = img.pixelColor(x, y);
                if (qAbs(p.red() - c.red()) + qAbs(p.green() - c.green()) + qAbs(p.blue() - c.blue()) < 60)
                    return true;
            }
        return false;
    }
    QImage Shot() const { return memo->viewport()->grab().toImage(); }
    // What one paint of the whole text area may read and ask at most: the rows it shows, each
    // as many characters as the narrowest character fits across (and one more at each edge),
    // a few questions per row and three per mark.
    long MostCharacters() const
    {
        const long blank = qMax(1L, Call(QsciScintillaBase::SCI_TEXTWIDTH, (unsigned long)TkdSqlLexer::Default, long(" ")));
        return Rows() * (memo->viewport()->width() / blank + 4);
    }
    long Rows() const { return Call(QsciScintillaBase::SCI_LINESONSCREEN) + 1; }
    long MostCalls() const { return 3 * MostCharacters() + 12 * Rows() + 16; }
};

} // namespace

TEST_F(MemoMarksTest, EachMarkIsPaintedWhereItsCharacterStands)
{
    memo->setText(QStringLiteral("a\tb c　d\nxyz"));
    memo->setCursorPosition(1, 1);
    QApplication::processEvents();
    const QImage img = Shot();
    EXPECT_TRUE(Painted(img, Cell(0, 1), Qt::red)) << "tab";
    EXPECT_TRUE(Painted(img, Cell(0, 3), Qt::green)) << "blank";
    EXPECT_TRUE(Painted(img, Cell(0, 5, 3), Qt::blue)) << "full-width blank";
    const QRect afterLine0 = Cell(0, 7).translated(3, 0).adjusted(0, 0, 12, 0);
    EXPECT_TRUE(Painted(img, afterLine0, Qt::magenta)) << "line end";
    EXPECT_FALSE(Painted(img, Cell(0, 0), Qt::red)) << "no mark on a letter";
    const QRect afterText = Cell(1, 3).adjusted(3, 0, 40, 0);
    EXPECT_TRUE(Painted(img, afterText, Qt::yellow)) << "end of text";
    EXPECT_FALSE(Painted(img, afterText, Qt::magenta)) << "the last line has no line end";
    // The caret's row is underlined, the other row is not.
    const QRect row1 = Cell(1, 1);
    EXPECT_TRUE(Painted(img, QRect(row1.left(), row1.bottom(), 200, 1), QColor(0x80, 0x80, 0)));
    const QRect row0 = Cell(0, 0);
    EXPECT_FALSE(Painted(img, QRect(row0.left(), row0.bottom(), 200, 1), QColor(0x80, 0x80, 0)));
}

// A 10 MB statement on one line, pasted with Ctrl+V: every paint reads only the characters it
// shows and asks the editor a bounded number of questions, at the line's end, its start and its
// middle; the marks stand where they did. While the editor has the focus and nothing happens,
// the only paints are the caret's blinking, each of its row alone; without the focus nothing
// is painted at all. Before, each paint walked the whole line with one question per character
// (about 10 million), so the caret's blinking kept a processor busy.
TEST_F(MemoMarksTest, APastedLongLineIsPaintedByWhatShowsAndAnIdleEditorStaysQuiet)
{
    const QString piece = QStringLiteral("select a,\tb　from t  where x = 'y' ");
    const int tabAt = int(piece.indexOf(u'\t'));
    QString line;
    line.reserve(10'000'000 + piece.size());
    while (line.size() < 10'000'000)
        line += piece;
    QGuiApplication::clipboard()->setText(line);
    ScriptedMessageBoxes boxes; // the question a line of megabytes asks, answered Yes
    boxes.Answer(IDYES);
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_EQ(boxes.Shown().size(), 1);
    ASSERT_EQ(memo->lines(), 1);
    ASSERT_EQ(memo->text().size(), line.size());

    // At the caret: the tab after it when that is shown, else the one before it.
    auto checkShown = [&](const char *where, int caret) {
        SCOPED_TRACE(where);
        memo->setCursorPosition(0, caret);
        memo->ensureCursorVisible();
        QApplication::processEvents();
        const QRect text(0, 0, memo->viewport()->width(), memo->viewport()->height());
        int tabIndex = caret + tabAt;
        if (tabIndex >= line.size() || !text.contains(Cell(0, tabIndex)))
            tabIndex = caret - int(piece.size()) + tabAt;
        ASSERT_TRUE(text.contains(Cell(0, tabIndex))) << "no tab shown near " << caret;
        const QImage img = Shot();
        const TkdMemo::TPaintWork work = memo->MarksWork();
        EXPECT_GT(work.Characters, 0);
        EXPECT_LE(work.Characters, MostCharacters());
        EXPECT_LE(work.EditorCalls, MostCalls());
        EXPECT_TRUE(Painted(img, Cell(0, tabIndex), Qt::red)) << "the tab mark at " << tabIndex;
    };
    // The caret stands at the end of what was pasted.
    int line0 = -1, index = -1;
    memo->getCursorPosition(&line0, &index);
    EXPECT_EQ(index, line.size());
    checkShown("end", int(line.size()));
    checkShown("start", 0);
    checkShown("middle", int(line.size() / 2 / piece.size() * piece.size()));

    // Idle with the focus: the caret blinks, and each blink repaints its row only.
    struct Paints : QObject {
        int Count = 0;
        int TallestRect = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint) {
                ++Count;
                TallestRect = qMax(TallestRect, static_cast<QPaintEvent *>(e)->rect().height());
            }
            return false;
        }
    } paints;
    QApplication::setActiveWindow(&window);
    memo->setFocus();
    // Whatever the steps above left to paint, painted now rather than when it is due.
    memo->viewport()->repaint();
    QApplication::processEvents();
    memo->viewport()->installEventFilter(&paints);
    // Read after each paint: the work of the paint that just ended.
    long mostRead = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { mostRead = qMax(mostRead, memo->MarksWork().Characters); });
    watch.start(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints.Count >= 3; }, 60000)) << "the caret does not blink";
    const int rowHeight = int(Call(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
    EXPECT_LE(paints.TallestRect, rowHeight + 2);
    EXPECT_LE(mostRead, MostCharacters() / Rows() + 4);

    // Idle without the focus: nothing is painted over several of the caret's blinking periods.
    auto *other = new QLineEdit(&window);
    window.layout()->addWidget(other);
    other->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(memo->hasFocus());
    // The caret's row as it stands without the focus, painted now rather than when it is due.
    memo->viewport()->repaint();
    QApplication::processEvents();
    paints.Count = 0;
    const int period = int(Call(QsciScintillaBase::SCI_GETCARETPERIOD));
    ASSERT_GT(period, 0);
    int periods = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++periods; });
    tick.start(period);
    ASSERT_TRUE(QTest::qWaitFor([&] { return periods >= 4; }, 60000)) << "the event loop did not run";
    EXPECT_EQ(paints.Count, 0);
    memo->viewport()->removeEventFilter(&paints);
}

// The window's processor time per blink of the caret, idle with the focus, on a pasted 10 MB
// line of multibyte text with blanks and tabs, with the caret at the line's end (where the paste
// leaves it) and in its middle: about what a blink costs on a short line, wherever the caret
// stands. The base editor draws a row from the start of the style run under the row's left
// edge; the line was one run of one style, so each blink walked the line from the caret back to
// its start: 170–350 ms of processor time per blink at the end, half of that in the middle (a
// third of a core, the caret blinking twice a second). The lexer now cuts long runs into a
// style and its twin in turns (TkdSqlLexer::StyleRun).
TEST_F(MemoMarksTest, AnIdleEditorCostsWhatAShortLineCostsWhereverTheCaretStandsOnALongLine)
{
    // This thread's processor time over the next four paints of the caret's blinking, per paint:
    // the event loop waits for them as the program's does, without a poll of its own.
    auto perBlink = [&] {
        QEventLoop loop;
        struct Paints : QObject {
            QEventLoop *Loop;
            int Count = 0;
            explicit Paints(QEventLoop *L) : Loop(L) {}
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint && ++Count >= 4)
                    Loop->quit();
                return false;
            }
        } paints(&loop);
        QApplication::setActiveWindow(&window);
        memo->setFocus();
        memo->ensureCursorVisible();
        // Whatever the steps before left to paint, painted now rather than when it is due.
        memo->viewport()->repaint();
        QApplication::processEvents();
        memo->viewport()->installEventFilter(&paints);
        timespec t0{}, t1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
        // A backstop for a caret that never blinks, which fails the test.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
        memo->viewport()->removeEventFilter(&paints);
        EXPECT_GE(paints.Count, 4) << "the caret does not blink";
        const double ms = (t1.tv_sec - t0.tv_sec) * 1000.0 + (t1.tv_nsec - t0.tv_nsec) / 1e6;
        return ms / qMax(1, paints.Count);
    };
    memo->setText(QStringLiteral("select 1 from t"));
    memo->setCursorPosition(0, 15);
    const double shortLine = perBlink();

    const QString piece = QStringLiteral("ab cd\tef 漢字 ");
    QString line;
    line.reserve(10'000'000 + piece.size());
    while (line.size() < 10'000'000)
        line += piece;
    QGuiApplication::clipboard()->setText(line);
    memo->selectAll();
    ScriptedMessageBoxes boxes; // the question a line of megabytes asks, answered Yes
    boxes.Answer(IDYES);
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_EQ(boxes.Shown().size(), 1);
    ASSERT_EQ(memo->lines(), 1);
    int l = -1, index = -1;
    memo->getCursorPosition(&l, &index);
    ASSERT_EQ(index, line.size());
    const struct {
        const char *where;
        int index;
    } places[] = {{"the end, where the paste left it", int(line.size())}, {"the middle", int(line.size() / 2)}};
    for (const auto &place : places) {
        SCOPED_TRACE(place.where);
        memo->setCursorPosition(0, place.index);
        const double longLine = perBlink();
        EXPECT_LE(longLine, 10 * shortLine + 2.0)
            << "a blink took " << longLine << " ms of processor time, on a short line " << shortLine << " ms";
    }
}

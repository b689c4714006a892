// The SQL editor control: word selection, case conversion, comment toggle, jumps, code-assist
// token and request, keyword colouring.
#include "controls/kdmemo.h"
#include "controls/memo_fixture.h"
#include "controls/kdsqlinput.h"
#include "support/qstring_printer.h"

#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// A window that answers the code-assist request, as the windows with SQL editors do.
class AssistHost : public QWidget
{
public:
    int Requests = 0;
    QPoint Pos;
protected:
    bool event(QEvent *e) override
    {
        if (IsCodeAssistEvent(e)) {
            ++Requests;
            auto *ca = static_cast<TCodeAssistEvent *>(e);
            Pos = QPoint(ca->X, ca->Y);
            e->accept();
            return true;
        }
        return QWidget::event(e);
    }
};

struct MemoFixture : public MemoWindowFixture<600, 400> {
    QString line(int l) const
    {
        QString s = memo->text(l);
        while (s.endsWith('\n') || s.endsWith('\r'))
            s.chop(1);
        return s;
    }
};

QString Lines(TkdMemo *m) { return m->text().replace("\r\n", "\n"); }

} // namespace

TEST_F(MemoFixture, DoubleClickSelectsWordByEditorRule)
{
    memo->setText("select public.emp from t");
    struct Case { int index; QString selected; };
    const Case cases[] = {{15, "emp"}, {16, "emp"}, {3, "select"}, {7, ""}};
    for (const Case &c : cases) {
        memo->setSelection(0, 0, 0, 0);
        memo->setCursorPosition(0, c.index);
        memo->SelectWordFromCaret();
        EXPECT_EQ(memo->selectedText(), c.selected) << c.index;
    }
    // A real double click on «emp#1»: "#" belongs to words here.
    memo->setText("select public.emp#1 from t");
    const long pos = memo->positionFromLineIndex(0, 15);
    const int x = int(memo->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos));
    const int y = int(memo->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos)) + 4;
    const QPointF pt(x + 2, y);
    const QPointF gp = memo->viewport()->mapToGlobal(pt);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                           QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        QMouseEvent me(t, pt, gp, Qt::LeftButton,
                       t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        QApplication::sendEvent(memo->viewport(), &me);
    }
    int cl, ci;
    memo->getCursorPosition(&cl, &ci);
    EXPECT_EQ(memo->selectedText(), "emp#1") << cl << ":" << ci << " x=" << x << " y=" << y;
}

TEST_F(MemoFixture, CaseConversionOfSelectionIsOneUndoStep)
{
    memo->setText("select a\nfrom テーブル t\nwhere x = 'ab'");
    memo->setSelection(0, 7, 2, 5);
    memo->SelUpperCase();
    EXPECT_EQ(Lines(memo), "select A\nFROM テーブル T\nWHERE x = 'ab'");
    EXPECT_EQ(memo->selectedText(), "A\nFROM テーブル T\nWHERE");
    memo->SelLowerCase();
    EXPECT_EQ(Lines(memo), "select a\nfrom テーブル t\nwhere x = 'ab'");
    memo->SelUpperCase();
    memo->undo();
    EXPECT_EQ(Lines(memo), "select a\nfrom テーブル t\nwhere x = 'ab'");
    // Nothing without a selection, nothing on a read-only editor.
    memo->setSelection(0, 0, 0, 0);
    memo->SelUpperCase();
    EXPECT_EQ(line(0), "select a");
    memo->selectAll();
    memo->setReadOnly(true);
    memo->SelUpperCase();
    EXPECT_EQ(line(0), "select a");
}

TEST_F(MemoFixture, CommentToggleOnLineAndBlock)
{
    memo->setText("select *\n  from t\nwhere 1 = 1");
    // Caret row only.
    memo->setCursorPosition(1, 3);
    memo->SelCommentOut();
    EXPECT_EQ(Lines(memo), "select *\n--  from t\nwhere 1 = 1");
    memo->SelCommentOut();
    EXPECT_EQ(Lines(memo), "select *\n  from t\nwhere 1 = 1");
    // A block; a selection ending at column 0 of the next row leaves that row out.
    memo->setSelection(0, 2, 2, 0);
    memo->SelCommentOut();
    EXPECT_EQ(Lines(memo), "--select *\n--  from t\nwhere 1 = 1");
    int lf, if_, lt, it;
    memo->getSelection(&lf, &if_, &lt, &it);
    EXPECT_EQ(lf, 0);
    EXPECT_EQ(lt, 1);
    memo->SelCommentOut();
    EXPECT_EQ(Lines(memo), "select *\n  from t\nwhere 1 = 1");
    // One step to undo.
    memo->SelCommentOut();
    memo->undo();
    EXPECT_EQ(Lines(memo), "select *\n  from t\nwhere 1 = 1");
}

TEST_F(MemoFixture, CommentToggleOnABoxSelection)
{
    memo->setText("abc defg\nab\nxyz hij");
    const long anchor = memo->positionFromLineIndex(0, 4);
    const long caret = memo->positionFromLineIndex(2, 5);
    memo->SendScintilla(QsciScintillaBase::SCI_SETRECTANGULARSELECTIONANCHOR, (unsigned long)anchor);
    memo->SendScintilla(QsciScintillaBase::SCI_SETRECTANGULARSELECTIONCARET, (unsigned long)caret);
    ASSERT_NE(memo->SendScintilla(QsciScintillaBase::SCI_SELECTIONISRECTANGLE), 0);
    memo->SelCommentOut();
    EXPECT_EQ(Lines(memo), "abc --defg\nab\nxyz --hij");
}

TEST_F(MemoFixture, JumpPutsCaretOnLineWithContext)
{
    QStringList rows;
    for (int i = 1; i <= 300; ++i)
        rows << QString("line %1").arg(i);
    memo->setText(rows.join('\n'));
    // Room for the twenty rows of context the jump brings into view (rows of the fixed-pitch
    // Japanese font are tall, and the ruler takes a row's height).
    window.resize(600, 600);
    QApplication::processEvents();
    for (int target : {1, 150, 300}) {
        memo->Jump(target);
        int l, i;
        memo->getCursorPosition(&l, &i);
        EXPECT_EQ(l, target - 1);
        EXPECT_EQ(i, 0);
        const int first = memo->firstVisibleLine();
        const int shown = int(memo->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
        EXPECT_LE(first, target - 1);
        EXPECT_GE(first + shown, target - 1);
        if (target == 150) {
            EXPECT_LE(first, target - 1 - 5) << "context above";
            EXPECT_GE(first + shown, target + 5) << "context below";
        }
    }
}

TEST_F(MemoFixture, MultiLineSelectAndSelIndex)
{
    memo->setText("a1\nb22\nc333\nd4");
    memo->MultiLineSelect(1, 2);
    EXPECT_EQ(memo->selectedText(), "b22\nc333\n");
    memo->MultiLineSelect(3, 3);
    EXPECT_EQ(memo->selectedText(), "d4");
    memo->SetSelIndex(0, 5);   // «a1», line break, «b2»
    int l, i;
    memo->getCursorPosition(&l, &i);
    EXPECT_EQ(l, 1);
    EXPECT_EQ(i, 2);
}

// The selected text of every shape of selection, read whole: the text of a box or of several
// selections is longer than the distance between the main selection's ends, which the base
// routine took as the size of its buffer (and then read past it).
TEST_F(MemoFixture, SelectedTextOfEveryShapeIsReadWhole)
{
    using B = QsciScintillaBase;
    struct Case {
        const char *name;
        QString text;
        std::function<void(TkdMemo *)> select;
        QString expected;
    };
    const auto box = [](int l0, int i0, int l1, int i1) {
        return [=](TkdMemo *m) {
            m->SendScintilla(B::SCI_SETRECTANGULARSELECTIONANCHOR,
                             (unsigned long)m->positionFromLineIndex(l0, i0));
            m->SendScintilla(B::SCI_SETRECTANGULARSELECTIONCARET,
                             (unsigned long)m->positionFromLineIndex(l1, i1));
        };
    };
    const Case cases[] = {
        {"nothing selected", "select 1", [](TkdMemo *m) { m->setCursorPosition(0, 3); }, ""},
        {"a plain selection", "select 1 from t",
         [](TkdMemo *m) { m->setSelection(0, 7, 0, 8); }, "1"},
        {"a box over lines of different lengths", "abc defg\nab\nxyz hij", box(0, 4, 2, 7),
         "def\n\nhij\n"},
        {"a box over Japanese text", "表の名前\n列\n索引の名前", box(0, 1, 2, 3),
         "の名\n\n引の\n"},
        {"a short main selection and a long other one", "ab\nselect * from a_long_table_name",
         [](TkdMemo *m) {
             m->SendScintilla(B::SCI_SETSELECTION, (unsigned long)m->positionFromLineIndex(1, 0),
                              (long)m->positionFromLineIndex(1, 33));
             // Added last, the two bytes "ab" are the main selection.
             m->SendScintilla(B::SCI_ADDSELECTION, (unsigned long)2, (long)0);
         },
         "select * from a_long_table_nameab"},
    };
    for (const Case &c : cases) {
        memo->setText(c.text);
        c.select(memo);
        EXPECT_EQ(memo->selectedText().replace("\r\n", "\n"), c.expected) << c.name;
    }
}

TEST_F(MemoFixture, CodeAssistTokenAtCaret)
{
    struct Case { QString text; int line; int index; QString token; };
    const Case cases[] = {
        {"select t.", 0, 9, "t."},
        {"select t.c", 0, 10, "t.c"},
        {"select ", 0, 7, ""},
        {"select", 0, 6, "select"},
        {"emp", 0, 2, "emp"},
        {"select *\nfrom \"MyTab\".", 1, 13, "\"MyTab\"."},
        {"x\n.", 1, 1, "."},
    };
    for (const Case &c : cases) {
        memo->setText(c.text);
        memo->setCursorPosition(c.line, c.index);
        EXPECT_EQ(memo->GetCodeAssistToken(), c.token) << c.text.toStdString();
    }
}

TEST(MemoAssistRequest, F6GoesToTheHostWindowOnly)
{
    AssistHost host;
    auto *inner = new QWidget(&host);
    auto *lay = new QVBoxLayout(inner);
    auto *memo = new TkdMemo(inner);
    lay->addWidget(memo);
    host.resize(400, 300);
    inner->resize(400, 300);
    host.show();
    memo->setText("select emp");
    memo->setCursorPosition(0, 10);
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_F6);
    EXPECT_EQ(host.Requests, 1);
    EXPECT_EQ(host.Pos, memo->CaretClientPos());
    EXPECT_EQ(memo->text(), "select emp") << "F6 types nothing";
    // An editor whose windows do not handle the request: nothing happens.
    QWidget plain;
    auto *memo2 = new TkdMemo(&plain);
    plain.show();
    memo2->setText("abc");
    QTest::keyClick(memo2, Qt::Key_F6);
    EXPECT_EQ(memo2->text(), "abc");
}

TEST_F(MemoFixture, WheelScrollsOneRowPerStepAndUndoMessage)
{
    QStringList rows;
    for (int i = 0; i < 200; ++i)
        rows << QString::number(i);
    memo->setText(rows.join('\n'));
    memo->setFirstVisibleLine(50);
    const QPoint c = memo->viewport()->rect().center();
    QWheelEvent down(c, memo->viewport()->mapToGlobal(c), {}, QPoint(0, -120), Qt::NoButton, {},
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo->viewport(), &down);
    EXPECT_EQ(memo->firstVisibleLine(), 51);
    QWheelEvent up(c, memo->viewport()->mapToGlobal(c), {}, QPoint(0, 240), Qt::NoButton, {},
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo->viewport(), &up);
    EXPECT_EQ(memo->firstVisibleLine(), 49);

    memo->setText("a");
    memo->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    memo->insertAt("b", 0, 1);
    ASSERT_TRUE(memo->isUndoAvailable());
    memo->UndoMessage(0);
    EXPECT_EQ(memo->text(), "a");
    memo->UndoMessage(1);
    EXPECT_EQ(memo->text(), "ab");
    memo->setReadOnly(true);
    memo->UndoMessage(0);
    EXPECT_EQ(memo->text(), "ab");
}

TEST_F(MemoFixture, KeywordsColouredFromTheWordList)
{
    memo->SetReserveWordList({"select", "FROM", "Where", "SELECT"});
    EXPECT_EQ(memo->ReserveWordList(), (QStringList{"FROM", "select", "Where"}));
    memo->setText("SELECT 氏名, 'from' -- where\nfrom /* select\n where */ 社員 where x");
    memo->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    auto styleAt = [&](int line, int index) {
        return int(memo->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT,
                                       (unsigned long)memo->positionFromLineIndex(line, index)));
    };
    EXPECT_EQ(styleAt(0, 0), TkdSqlLexer::Reserved);
    EXPECT_EQ(styleAt(0, 7), TkdSqlLexer::Default);   // 氏名
    EXPECT_EQ(styleAt(0, 12), TkdSqlLexer::Literal);  // 'from'
    EXPECT_EQ(styleAt(0, 22), TkdSqlLexer::Comment);  // -- where
    EXPECT_EQ(styleAt(1, 0), TkdSqlLexer::Reserved);
    EXPECT_EQ(styleAt(1, 8), TkdSqlLexer::Comment);   // inside the block comment
    EXPECT_EQ(styleAt(2, 1), TkdSqlLexer::Comment);   // still inside on the next line
    EXPECT_EQ(styleAt(2, 10), TkdSqlLexer::Default);  // 社員
    EXPECT_EQ(styleAt(2, 13), TkdSqlLexer::Reserved); // where
    // Turning the comment opener into a line comment restyles the lines after it.
    memo->setCursorPosition(1, 5);
    memo->insert("--");
    memo->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    EXPECT_EQ(styleAt(1, 8), TkdSqlLexer::Comment);
    EXPECT_EQ(styleAt(2, 1), TkdSqlLexer::Reserved);
}

TEST_F(MemoFixture, MultiWordKeywordsWithMarker)
{
    memo->SetReserveWordList({"KDSTSLoad Profile", "KDSTSTop 1"});
    memo->setText("Load Profile\nselect x\nLoad Profile more");
    memo->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    auto styleAt = [&](int line, int index) {
        return int(memo->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT,
                                       (unsigned long)memo->positionFromLineIndex(line, index)));
    };
    EXPECT_EQ(styleAt(0, 0), TkdSqlLexer::Reserved);
    EXPECT_EQ(styleAt(0, 6), TkdSqlLexer::Reserved);
    // Single keywords are not coloured while the marker list is in use.
    EXPECT_EQ(styleAt(1, 0), TkdSqlLexer::Default);
    // A longer heading matches only an entry for the longer text.
    EXPECT_EQ(styleAt(2, 0), TkdSqlLexer::Default);
    memo->setCursorPosition(0, 7);
    memo->SelectWordFromCaretStatsPack();
    EXPECT_EQ(memo->selectedText(), "Load Profile");
    memo->setCursorPosition(0, 1);
    memo->SelectWordFromCaretStatsPack();
    EXPECT_EQ(memo->selectedText(), "Load Profile");
}

// Typing over a selection leaves none: the commands that act on "the selection, else
// everything" (run, error marking, formatting) must not see an empty selection as one.
TEST_F(MemoFixture, TypingOrPastingOverASelectionLeavesNoSelection)
{
    for (int way = 0; way < 3; ++way) {
        memo->setText(QStringLiteral("SELECT 1"));
        memo->selectAll(true);
        ASSERT_TRUE(memo->hasSelectedText());
        if (way == 0) {
            QTest::keyClicks(memo, QStringLiteral("ROLLBACK"));
        } else if (way == 1) {
            QTest::keyClick(memo, Qt::Key_Delete);
        } else {
            QApplication::clipboard()->setText(QStringLiteral("COMMIT"));
            memo->paste();
        }
        EXPECT_FALSE(memo->hasSelectedText()) << way;
        EXPECT_TRUE(memo->selectedText().isEmpty()) << way;
    }
}

// The line-number bar fits the last line's number: five digits and a digit's room at first, it
// widens when the text reaches line 100,000 (typed as the user does, with Return at the end)
// and narrows again when the line goes. Before, it kept the width of six nines, and six-digit
// numbers were cut.
TEST_F(MemoFixture, TheLineNumberBarWidensForTheLastLinesNumber)
{
    TkdMemoProp prop = memo->Prop();
    prop.Leftbar.Visible = true;
    prop.Leftbar.Column = 5;
    memo->ApplyProp(prop);
    auto numberWidth = [&](const char *digits) {
        return int(memo->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, (unsigned long)QsciScintillaBase::STYLE_LINENUMBER, digits));
    };
    memo->setText(QString(99'998, QLatin1Char('\n')) + QStringLiteral("x"));
    ASSERT_EQ(memo->lines(), 99'999);
    const int narrow = memo->marginWidth(0);
    EXPECT_GE(narrow, numberWidth("99999"));
    memo->setCursorPosition(99'998, 1);
    QTest::keyClick(memo, Qt::Key_Return);
    ASSERT_EQ(memo->lines(), 100'000);
    EXPECT_GE(memo->marginWidth(0), numberWidth("1000000")) << "a six-digit number and a digit's room";
    QTest::keyClick(memo, Qt::Key_Backspace);
    ASSERT_EQ(memo->lines(), 99'999);
    EXPECT_EQ(memo->marginWidth(0), narrow);
}

// The text a run reads straight from the editor's buffer is the editor's text, also after keys
// typed in the middle of it (where the buffer keeps its gap), with CR LF and lone line ends,
// characters outside the BMP, and an empty editor.
TEST_F(MemoFixture, TheDocumentTextARunReadsIsTheEditorsText)
{
    EXPECT_EQ(EditorDocumentText(memo), QString());
    memo->setText(QStringLiteral("SELECT 'アイウ𠀋'\r\n;\nUPDATE t SET a = 'é'\r;\n"));
    EXPECT_EQ(EditorDocumentText(memo), memo->text());
    memo->setCursorPosition(0, 8);
    QTest::keyClicks(memo, QStringLiteral("xyz "));
    memo->setCursorPosition(2, 0);
    QTest::keyClick(memo, Qt::Key_Return);
    const QString typed = memo->text();
    EXPECT_TRUE(typed.startsWith(QStringLiteral("SELECT 'xyz アイウ𠀋'"))) << typed.toStdString();
    EXPECT_EQ(EditorDocumentText(memo), typed);
}

// Whether the text is something to run (the run commands' state) and whether it holds more than
// white space (the format command's) are read without copying the text at each change: a lone
// line break is nothing to run, white space beyond ASCII (the ideographic space) is blank, and
// characters typed in the middle of the buffer (where it keeps its gap) are seen.
TEST_F(MemoFixture, WhatTheTextHoldsIsReadFromTheBufferWithoutACopy)
{
    const struct {
        const char16_t *Text;
        bool ToRun, NonBlank;
    } cases[] = {
        {u"", false, false},           {u"\n", false, false},           {u"\r\n", false, false},
        {u"\r", true, false},          {u" ", true, false},             {u"\t\r\n  \n", true, false},
        {u"\u3000", true, false},      {u"\u3000\n\u3000", true, false}, {u"\u3000x", true, true},
        {u"a", true, true},            {u"\u00e9", true, true},         {u"  \n\n SELECT", true, true},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.Text);
        SCOPED_TRACE(text.toStdString());
        memo->setText(text);
        EXPECT_EQ(memo->HasTextToRun(), c.ToRun);
        EXPECT_EQ(memo->HasNonBlankText(), c.NonBlank);
    }
    memo->setText(QStringLiteral("  \n  \n"));
    memo->setCursorPosition(1, 1);
    QTest::keyClicks(memo, QStringLiteral("x"));
    EXPECT_TRUE(memo->HasNonBlankText()) << memo->text().toStdString();
    // The text compared with another in the buffer: the same characters, one more or other
    // ones of the same length in bytes, after a key typed in the middle.
    EXPECT_TRUE(memo->TextEquals(QStringLiteral("  \n x \n")));
    for (const QString &other : {QStringLiteral("  \n x \n "), QStringLiteral("  \n y \n"), QStringLiteral("  \n x \r"), QString()})
        EXPECT_FALSE(memo->TextEquals(other)) << other.toStdString();
    memo->setText(QStringLiteral("SELECT 'アイ'"));
    EXPECT_TRUE(memo->TextEquals(QStringLiteral("SELECT 'アイ'")));
    EXPECT_FALSE(memo->TextEquals(QStringLiteral("SELECT 'アウ'")));
    memo->clear();
    EXPECT_TRUE(memo->TextEquals(QString()));
}

// Text pasted into the editor keeps its own line ends, inside literals and quoted names too:
// CR LF, a lone CR and LF stay as they were copied, whichever way the paste comes (Ctrl+V,
// Shift+Insert, 貼り付け of the editor's context menu, the paste the main window's edit command
// asks for). The paste replaces the selection, is undone in one step and leaves a read-only
// editor as it was; Return typed after it still writes the editor's own line end. Before, the
// base editor made every pasted line end its own (LF), and a literal copied with CR LF was run
// and stored with LF.
TEST_F(MemoFixture, PastedTextKeepsItsLineEndsByEveryRoute)
{
    enum Route { CtrlV, ShiftInsert, ContextMenu, Slot };
    const std::pair<Route, const char *> routes[] = {
        {CtrlV, "Ctrl+V"}, {ShiftInsert, "Shift+Insert"}, {ContextMenu, "context menu"}, {Slot, "paste()"}};
    const QString texts[] = {
        QStringLiteral("INSERT INTO t VALUES ('a\r\nb')"),
        QStringLiteral("SELECT 'x\ry' AS \"c\r\nd\"\n;\n"),
        QStringLiteral("SELECT 1\r\n;\r\nSELECT 'p\nq', 'r\rs'\r"),
    };
    auto pasteBy = [&](Route route) {
        switch (route) {
        case CtrlV: QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier); break;
        case ShiftInsert: QTest::keyClick(memo, Qt::Key_Insert, Qt::ShiftModifier); break;
        case Slot: memo->paste(); break;
        case ContextMenu: {
            // The menu the editor opens on the selection; its paste entry clicked (found by
            // its text: the entries carry the editor's keys, which the window's commands may take).
            using B = QsciScintillaBase;
            const long from = memo->SendScintilla(B::SCI_GETSELECTIONSTART), to = memo->SendScintilla(B::SCI_GETSELECTIONEND);
            const QPoint at((int(memo->SendScintilla(B::SCI_POINTXFROMPOSITION, 0UL, from))
                             + int(memo->SendScintilla(B::SCI_POINTXFROMPOSITION, 0UL, to))) / 2,
                            int(memo->SendScintilla(B::SCI_POINTYFROMPOSITION, 0UL, from))
                                + int(memo->SendScintilla(B::SCI_TEXTHEIGHT, 0UL)) / 2);
            QContextMenuEvent ev(QContextMenuEvent::Mouse, at, memo->viewport()->mapToGlobal(at));
            QApplication::sendEvent(memo->viewport(), &ev);
            QMenu *menu = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }));
            QAction *pasteEntry = nullptr;
            for (QAction *a : menu->actions())
                if (a->text() == QCoreApplication::translate("QsciScintilla", "&Paste"))
                    pasteEntry = a;
            ASSERT_NE(pasteEntry, nullptr);
            ASSERT_TRUE(pasteEntry->isEnabled());
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(pasteEntry).center());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !QApplication::activePopupWidget(); }));
            break;
        }
        }
    };
    for (const auto &[route, name] : routes) {
        for (const QString &copied : texts) {
            const std::string what = std::string(name) + " " + copied.toUtf8().toStdString();
            memo->setReadOnly(false);
            memo->setText(QStringLiteral("SELECT 0 FROM x"));
            memo->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
            memo->setSelection(0, 7, 0, 8);
            QApplication::clipboard()->setText(copied);
            pasteBy(route);
            const QString pasted = QStringLiteral("SELECT ") + copied + QStringLiteral(" FROM x");
            EXPECT_EQ(memo->text(), pasted) << what;
            EXPECT_EQ(memo->text().toUtf8(), pasted.toUtf8()) << what;
            EXPECT_FALSE(memo->hasSelectedText()) << what;
            // Typed after the paste: the editor's own line end.
            QTest::keyClick(memo, Qt::Key_Return);
            EXPECT_EQ(memo->text(), QStringLiteral("SELECT ") + copied + QStringLiteral("\n FROM x")) << what;
            memo->undo();
            memo->undo();
            EXPECT_EQ(memo->text(), QStringLiteral("SELECT 0 FROM x")) << what << ": the paste is one undo step";
            if (route == ContextMenu)
                continue; // a read-only editor's menu has no paste entry
            memo->setReadOnly(true);
            pasteBy(route);
            EXPECT_EQ(memo->text(), QStringLiteral("SELECT 0 FROM x")) << what << ": read-only";
        }
    }
    memo->setReadOnly(false);
}

// With the free caret on, a paste at a caret standing past its line's end fills the blanks up
// to the caret first, as the base editor's paste does, and keeps the text's line ends.
TEST_F(MemoFixture, APasteBeyondTheLinesEndFillsBlanksUpToTheCaret)
{
    TkdMemoProp prop = memo->Prop();
    prop.Caret.FreeCaret = true;
    memo->ApplyProp(prop);
    memo->setText(QStringLiteral("ab\ncd"));
    memo->setCursorPosition(0, 2);
    QTest::keyClick(memo, Qt::Key_Right);
    QTest::keyClick(memo, Qt::Key_Right);
    QApplication::clipboard()->setText(QStringLiteral("'x\r\ny'"));
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->text(), QStringLiteral("ab  'x\r\ny'\ncd"));
    memo->undo();
    EXPECT_EQ(memo->text(), QStringLiteral("ab\ncd"));
}

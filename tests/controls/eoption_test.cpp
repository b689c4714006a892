// The editor options dialog: loading, immediate effects, colour editing, checks and OK/Cancel.
#include "controls/feoption.h"
#include "controls/kdstdctl.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_start.h"
#include "support/qstring_printer.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Holds the properties a dialog edits and stands in for the user at message boxes. It also puts
// back the two global things these tests touch, the message box hook and the keyword list.
struct EOptionFixture : public ::testing::Test {
    TkdMemoProp prop;
    QStringList messages;
    // Read when a box opens, not when the hook is set, so a test can change the reply between two
    // clicks.
    int answer = IDYES;
    MessageBoxHook oldHook;
    QStringList keywordsBefore;
    void SetUp() override
    {
        // Deliberately not in alphabetical order, so the loading test can see the dialog sort the
        // words.
        prop.ReserveWordList = {"SELECT", "FROM", "WHERE"};
        // The hook refers to this fixture, so it must be removed before the fixture goes away.
        oldHook = SetMessageBoxHook([this](MessageBoxRequest &r) {
            messages << r.text;
            return answer;
        });
        // A successful OK replaces the global keyword list, which would otherwise carry over into
        // later tests.
        keywordsBefore = KeywordList();
    }
    void TearDown() override
    {
        SetMessageBoxHook(oldHook);
        KeywordList() = keywordsBefore;
    }
};

} // namespace

TEST(EOption, ShowWindowWithoutPropertiesDoesNothing)
{
    // With no properties to edit the call returns false at once, as if the user had cancelled.
    EXPECT_FALSE(TfrmEditorOption::ShowWindow(nullptr));
}

TEST_F(EOptionFixture, LoadsThePropertiesIntoTheControls)
{
    prop.Caret.AutoIndent = true;
    prop.Caret.TabSpaceCount = 4;
    prop.Ruler.GaugeRange = 8;
    prop.Font.Size = 7; // not in the size list: 8 is taken
    TfrmEditorOption dlg(&prop);
    EXPECT_EQ(dlg.windowTitle(), "エディタオプション");
    EXPECT_TRUE(dlg.chkAutoIndent->isChecked());
    EXPECT_TRUE(dlg.chkNextLine->isChecked());
    EXPECT_EQ(dlg.spnTabSize->value(), 4);
    EXPECT_TRUE(dlg.rdoRuler8->isChecked());
    EXPECT_EQ(dlg.lstFontSize->currentItem()->text(), "8");
    EXPECT_EQ(dlg.Sample().Font.Size, 8);
    EXPECT_EQ(dlg.txtFontSize->text(), "8");
    // Sorted for display; the property holds SELECT, FROM, WHERE in that order.
    EXPECT_EQ(dlg.txtReserve->toPlainText(), "FROM\nSELECT\nWHERE");
    EXPECT_EQ(dlg.pgcOption->currentWidget(), dlg.tabGeneral);
    EXPECT_EQ(dlg.txtSample->lines(), 3);
    // The stored Windows font name is offered and stays selected.
    EXPECT_EQ(dlg.lstFontName->currentItem()->text(), "ＭＳ ゴシック");
    EXPECT_EQ(dlg.lstFontName->item(dlg.lstFontName->count() - 1)->text(), "MS UI Gothic");
}

TEST_F(EOptionFixture, ProportionalFontIsReplacedByTheFirstListedFont)
{
    // A proportional font is not offered in the list, so there is no row to select and row 0 takes
    // its place.
    prop.Font.Name = "Noto Sans CJK JP";
    TfrmEditorOption dlg(&prop);
    const QString first = dlg.lstFontName->item(0)->text();
    EXPECT_EQ(dlg.lstFontName->currentRow(), 0);
    EXPECT_EQ(dlg.Sample().Font.Name, first);
    // OK writes the replacement back although the user changed nothing, so just confirming the
    // dialog can alter the stored font name.
    ASSERT_TRUE(dlg.Confirm());
    EXPECT_EQ(prop.Font.Name, first);
}

TEST_F(EOptionFixture, ImmediateEffectsOnTheSample)
{
    TfrmEditorOption dlg(&prop);
    dlg.spnTabSize->setValue(6);
    EXPECT_EQ(dlg.txtSample->tabWidth(), 6);
    dlg.chkLeftBarVisible->setChecked(false);
    EXPECT_EQ(dlg.txtSample->marginWidth(0), 0);
    // While the size box is empty the sample falls back to 10, so it can be drawn while the user
    // is typing. OK is stricter and refuses the empty box.
    dlg.txtFontSize->setText("");
    EXPECT_EQ(dlg.Sample().Font.Size, 10);
    dlg.txtFontSize->setText("14");
    EXPECT_EQ(dlg.Sample().Font.Size, 14);
    // Soft tabs mean that spaces are inserted, hence the inverted flag on the sample editor.
    dlg.chkSoftTab->setChecked(true);
    EXPECT_FALSE(dlg.txtSample->indentationsUseTabs());
}

TEST_F(EOptionFixture, ColourEditing)
{
    TfrmEditorOption dlg(&prop);
    dlg.show();
    // Base colour: text and background are system colours, so no cell is marked.
    dlg.SelectColorElement(0);
    // -1 stands for no cell: a system colour has no counterpart in the grid.
    EXPECT_EQ(dlg.grdColors->ForegroundIndex(), -1);
    EXPECT_FALSE(dlg.lblFG->isHidden());
    EXPECT_FALSE(dlg.lblBG->isHidden());
    // The panel "指定なし" marks the text colour and the background colour as designed.
    EXPECT_EQ(dlg.lblFG->text(), QStringLiteral("FG"));
    EXPECT_EQ(dlg.lblBG->text(), QStringLiteral("BG"));

    // Comment in red with the left button: the comment and its bracket turn red.
    dlg.SelectColorElement(1);
    QTest::mouseClick(dlg.grdColors, Qt::LeftButton, {}, dlg.grdColors->CellRect(9).center());
    // Colour numbers hold blue, green and red from the high byte down, so 0x0000FF is red, as the
    // QColor check below confirms. In the same way 0x00FFFF is yellow and 0x808000 is teal.
    EXPECT_EQ(dlg.Sample().View.Colors.Comment.Color, 0x0000FF);
    EXPECT_EQ(dlg.Sample().View.CommentBracket.Color, 0x0000FF);
    EXPECT_EQ(dlg.txtSample->SqlLexer()->color(TkdSqlLexer::Comment), QColor(Qt::red));
    // Background with the right button, removed again on the panel.
    QTest::mouseClick(dlg.grdColors, Qt::RightButton, {}, dlg.grdColors->CellRect(11).center());
    EXPECT_EQ(dlg.Sample().View.Colors.Comment.BkColor, 0x00FFFF);
    QTest::mouseClick(dlg.pnlColors, Qt::RightButton, {}, QPoint(2, 2));
    EXPECT_EQ(dlg.Sample().View.Colors.Comment.BkColor, clNone);
    EXPECT_FALSE(dlg.lblBG->isHidden());

    // The EOF mark: marks take the left button only; "none" hides the mark.
    dlg.SelectColorElement(5); // line-break mark, visible by default
    EXPECT_EQ(dlg.ColorManager()->State(), TColorEditState::csEditorMark);
    EXPECT_TRUE(dlg.Sample().Marks.RetMark.Visible);
    QTest::mouseClick(dlg.pnlColors, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(dlg.Sample().Marks.RetMark.Color, clNone);
    // A mark without a colour is also switched off, and the next check shows that the sample
    // editor follows.
    EXPECT_FALSE(dlg.Sample().Marks.RetMark.Visible);
    EXPECT_FALSE(dlg.txtSample->Prop().Marks.RetMark.Visible);
    // The right button sets backgrounds, which marks do not have, so the click must change
    // nothing.
    QTest::mouseClick(dlg.grdColors, Qt::RightButton, {}, dlg.grdColors->CellRect(3).center());
    EXPECT_EQ(dlg.Sample().Marks.RetMark.Color, clNone);
    QTest::mouseClick(dlg.grdColors, Qt::LeftButton, {}, dlg.grdColors->CellRect(6).center());
    EXPECT_EQ(dlg.Sample().Marks.RetMark.Color, 0x808000);
    // Picking a colour switches the mark on again, so the user needs no separate step to get it
    // back.
    EXPECT_TRUE(dlg.Sample().Marks.RetMark.Visible);
}

TEST_F(EOptionFixture, ReservedWordText)
{
    // The words are compared only when the text is accepted, and the offending line only when it
    // is refused.
    struct Case { QString text; bool ok; QStringList words; QString bad; };
    // Inner blank lines shrink in one pass that turns each pair of line breaks into one. Three
    // breaks after FROM become two and leave one empty word; five become three and leave two.
    // Blank lines at the start and end vanish, and each line is trimmed, so only a space inside a
    // word is an error.
    const Case cases[] = {
        {" SELECT \nFROM\n\n\nWHERE", true, {"SELECT", "FROM", "", "WHERE"}, ""},
        {"\n\n  \nSELECT\r\nFROM\n", true, {"SELECT", "FROM"}, ""},
        {"SELECT\n\n\n\n\nWHERE", true, {"SELECT", "", "", "WHERE"}, ""},
        {"SELECT\n ORDER BY \nWHERE", false, {}, "ORDER BY"},
        {"", true, {}, ""},
    };
    for (const Case &c : cases) {
        QStringList words;
        QString bad;
        EXPECT_EQ(TfrmEditorOption::NormaliseReserveWords(c.text, &words, &bad), c.ok) << c.text.toStdString();
        if (c.ok)
            EXPECT_EQ(words, c.words) << c.text.toStdString();
        else
            EXPECT_EQ(bad, c.bad);
    }
}

TEST_F(EOptionFixture, ChecksOfOk)
{
    TfrmEditorOption dlg(&prop);
    // Compared at the end, to show that a refused OK writes nothing back, not even the settings
    // that were valid.
    const TkdMemoProp before = prop;
    dlg.txtFontSize->setText("");
    EXPECT_FALSE(dlg.Confirm());
    EXPECT_EQ(messages.value(0), "サイズは1以上の整数で入力して下さい。");
    // The dialog turns to the page with the faulty field, so the user sees what the message is
    // about.
    EXPECT_EQ(dlg.pgcOption->currentWidget(), dlg.tabColor);
    EXPECT_EQ(dlg.result(), 0);

    // The size is corrected first, so that the check of the words is reached.
    dlg.txtFontSize->setText("11");
    dlg.txtReserve->setPlainText("SELECT\nORDER BY\nGROUP BY");
    EXPECT_FALSE(dlg.Confirm());
    // GROUP BY is just as invalid, but only the first offending line is named.
    EXPECT_EQ(messages.value(1), "予約語に空白が含まれているため登録できません。(ORDER BY)");
    EXPECT_EQ(dlg.pgcOption->currentWidget(), dlg.tabReserve);
    EXPECT_EQ(prop, before);
    EXPECT_EQ(KeywordList(), keywordsBefore);
}

TEST_F(EOptionFixture, OkWritesBackCancelDoesNot)
{
    {
        // This dialog has its own block, so it is gone before the second one is opened on the same
        // properties.
        TfrmEditorOption dlg(&prop);
        dlg.spnTabSize->setValue(2);
        dlg.txtReserve->setPlainText("select\nFROM");
        dlg.btnCancel->click();
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    // Still the default of 8, not the 2 entered before Cancel.
    EXPECT_EQ(prop.Caret.TabSpaceCount, 8);
    EXPECT_EQ(KeywordList(), keywordsBefore);

    // Switched off beforehand because OK turns it on whatever the user did; no control is touched
    // for it here.
    prop.ScrollBarsBoth = false;
    TfrmEditorOption dlg(&prop);
    dlg.spnTabSize->setValue(2);
    dlg.txtFontSize->setText("16");
    dlg.txtReserve->setPlainText("  select \n\nFROM\n");
    dlg.btnOK->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(prop.Caret.TabSpaceCount, 2);
    EXPECT_EQ(prop.Font.Size, 16);
    EXPECT_TRUE(prop.ScrollBarsBoth);
    // A single empty line goes as well: every CR LF CR LF becomes one CR LF.
    EXPECT_EQ(prop.ReserveWordList, (QStringList{"select", "FROM"}));
    // OK updates the stored properties and the global keyword list together. The words keep the
    // order and the letter case in which they were typed.
    EXPECT_EQ(KeywordList(), (QStringList{"select", "FROM"}));
}

TEST_F(EOptionFixture, ResetToBuiltInWords)
{
    TfrmEditorOption dlg(&prop);
    // Answering No must leave the text alone; the same button is then pressed again with Yes.
    answer = IDNO;
    dlg.btnInitReserveword->click();
    EXPECT_EQ(dlg.txtReserve->toPlainText(), "FROM\nSELECT\nWHERE");
    answer = IDYES;
    dlg.btnInitReserveword->click();
    EXPECT_EQ(messages.last(), "予約語を初期値に戻しますか？");
    const QStringList lines = dlg.txtReserve->toPlainText().split('\n');
    // The count and both ends of the sorted list show that the built-in words replaced the three
    // old ones instead of being added to them.
    EXPECT_EQ(lines.size(), 397);
    EXPECT_EQ(lines.first(), "ABORT");
    EXPECT_EQ(lines.last(), "ZONE");
}

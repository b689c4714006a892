// Snapshot, blank test, numeric filter and form navigation of the input controls.
#include "controls/kdstdctl.h"
#include "support/qstring_printer.h"
#include "support/typing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QtTest>
#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

// A shown, active window holding the given controls in tab order.
class Form
{
public:
    // The window is owned from here on, so a test may pass a freshly created one such as a dialog;
    // null gets a plain widget. The layout is installed on it and belongs to it.
    explicit Form(QWidget *AWindow = nullptr) : FWindow(AWindow ? AWindow : new QWidget)
    {
        FLayout = new QVBoxLayout(FWindow.get());
    }
    template <class T> T *Add(T *AControl)
    {
        // Adding to an installed layout makes the window the control's parent, so the window
        // deletes it and tests must not. The order of the Add calls is the order in which focus
        // walks through the controls.
        FLayout->addWidget(AControl);
        return AControl;
    }
    void Show()
    {
        FWindow->show();
        // A widget reports keyboard focus only while its window is the active one, so every later
        // focus check rests on this. A failed assertion returns from Show alone; the calling test
        // still runs on.
        QApplication::setActiveWindow(FWindow.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(FWindow.get()));
    }
    QWidget *Window() const { return FWindow.get(); }

private:
    // Owns the window and, through Qt's parent chain, the layout and the added controls. Pointers
    // returned by Add are valid only as long as the form lives.
    std::unique_ptr<QWidget> FWindow;
    QVBoxLayout *FLayout;
};

void Focus(QWidget *AControl)
{
    // This focus reason leaves caret and selection as they are, whereas a QLineEdit entered with a
    // Tab reason selects all its text. The navigation tests set caret positions that such a
    // selection would upset.
    AControl->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(AControl->hasFocus());
}

} // namespace

TEST(StdCtlSnapshot, TextControlsTrackExactChangesAgainstTheSnapshot)
{
    TkdStrEdit edit;
    TkdNumEdit num;
    TkdComboBox combo;
    // Without this the combo box has no line edit, and setEditText would have nothing to write to.
    combo.setEditable(true);

    // Before any Save the snapshot is empty: changed exactly when there is text.
    EXPECT_FALSE(edit.IsChanged());
    edit.setText(QStringLiteral("abc"));
    EXPECT_TRUE(edit.IsChanged());
    edit.Save();
    EXPECT_FALSE(edit.IsChanged());
    EXPECT_EQ(edit.SaveValue(), QStringLiteral("abc"));
    edit.setText(QStringLiteral("ABC"));
    EXPECT_TRUE(edit.IsChanged()) << "comparison is case-sensitive";
    edit.setText(QStringLiteral("abc"));
    EXPECT_FALSE(edit.IsChanged()) << "back to the original";
    edit.setText(QString());
    EXPECT_TRUE(edit.IsChanged());
    edit.SetSaveValue(QString());
    EXPECT_FALSE(edit.IsChanged()) << "writing SaveValue sets the snapshot";

    // The numeric box compares text, not value: "010" differs from the saved "10" although both
    // are ten. Writing the number 10 puts "10" back and so matches the snapshot again.
    num.setText(QStringLiteral("10"));
    num.Save();
    num.setText(QStringLiteral("010"));
    EXPECT_TRUE(num.IsChanged());
    num.SetValueInt(10);
    EXPECT_FALSE(num.IsChanged());

    combo.setEditText(QStringLiteral("text"));
    EXPECT_TRUE(combo.IsChanged());
    combo.Save();
    EXPECT_FALSE(combo.IsChanged());
    combo.setEditText(QStringLiteral("Text"));
    EXPECT_TRUE(combo.IsChanged());

    TkdComboBox list; // a drop-down list: the text is the chosen item
    list.addItems({QStringLiteral("a"), QStringLiteral("b")});
    // Adding items to an empty drop-down list makes the first one current, so the snapshot taken
    // here is "a" and choosing index 1 shows "b".
    list.Save();
    list.setCurrentIndex(1);
    EXPECT_TRUE(list.IsChanged());
    list.setCurrentIndex(0);
    EXPECT_FALSE(list.IsChanged());
}

TEST(StdCtlSnapshot, CheckBoxCountsAllThreeStatesAndRadioButtonItsCheck)
{
    Form form;
    auto *box = form.Add(new TkdCheckBox(QStringLiteral("NOT NULL")));
    auto *radio = form.Add(new TkdRadioButton(QStringLiteral("ASC")));
    form.Show();

    EXPECT_FALSE(box->IsChanged());
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
    EXPECT_TRUE(box->IsChanged()) << "grayed against an empty (unchecked) snapshot";
    box->Save();
    // A tristate box cycles from grayed to checked to unchecked and back to grayed, so three
    // clicks compare each state with the grayed snapshot. A snapshot holding only a yes/no value
    // could not tell all three apart.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_TRUE(box->IsChanged()) << "grayed to checked is a change";
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    EXPECT_TRUE(box->IsChanged());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(box->IsChanged()) << "back to grayed";

    EXPECT_FALSE(radio->IsChanged());
    QTest::mouseClick(radio, Qt::LeftButton);
    EXPECT_TRUE(radio->IsChanged());
    radio->Save();
    EXPECT_FALSE(radio->IsChanged());
    EXPECT_TRUE(radio->SaveValue());
}

TEST(StdCtlSnapshot, IsNullIgnoresControlCharactersButNotOtherBlanks)
{
    struct Case { QString text; bool null; };
    const Case cases[] = {
        {QString(), true},
        {QStringLiteral("   "), true},
        {QStringLiteral("\t\r\n \x01"), true},
        {QStringLiteral("\u3000"), false}, // full-width blank
        {QStringLiteral("\u00a0"), false},
        {QStringLiteral("  x "), false},
    };
    TkdStrEdit edit;
    TkdComboBox combo;
    combo.setEditable(true);
    // One table drives the two controls and the free function, so they must agree. Spaces, tabs,
    // line ends and \x01 count as blank, but U+3000 and U+00A0 do not; QString::trimmed would
    // strip those two as well and give the wrong answer.
    for (const Case &c : cases) {
        edit.setText(c.text);
        combo.setEditText(c.text);
        EXPECT_EQ(edit.IsNull(), c.null) << c.text.toStdString();
        EXPECT_EQ(combo.IsNull(), c.null) << c.text.toStdString();
        EXPECT_EQ(KdIsBlankText(c.text), c.null);
    }
}

TEST(StdCtlSnapshot, AutoSaveTakesTheSnapshotOnEntryAfterTheEntryHandler)
{
    Form form;
    auto *first = form.Add(new TkdStrEdit);
    auto *search = form.Add(new TkdStrEdit);
    auto *combo = form.Add(new TkdComboBox);
    auto *box = form.Add(new TkdCheckBox(QStringLiteral("x")));
    combo->setEditable(true);
    search->SetAutoSave(true);
    combo->SetAutoSave(true);
    box->SetAutoSave(true);
    // This handler changes the text during entry, which shows the order of steps: a snapshot taken
    // before it ran would hold an empty string, and the box would count as changed as soon as it
    // was entered.
    QObject::connect(search, &TkdStrEdit::entered, search, [search] { search->setText(QStringLiteral("rewritten")); });
    form.Show();
    // Focus starts on another control so that the next call is a real entry into the search box.
    Focus(first);

    Focus(search);
    EXPECT_EQ(search->SaveValue(), QStringLiteral("rewritten"));
    EXPECT_FALSE(search->IsChanged());
    QTest::keyClicks(search, QStringLiteral("!"));
    EXPECT_TRUE(search->IsChanged());

    // Both values are set while the controls are unfocused, so they differ from their empty
    // snapshots until the two Focus calls below enter the controls and save them.
    combo->setEditText(QStringLiteral("v"));
    box->setChecked(true);
    Focus(combo);
    Focus(box);
    EXPECT_FALSE(combo->IsChanged());
    EXPECT_FALSE(box->IsChanged());

    // Without AutoSave entering changes nothing.
    first->setText(QStringLiteral("typed"));
    // The snapshot of this box is still the empty one it began with, so "typed" keeps counting as
    // a change after entry.
    Focus(first);
    EXPECT_TRUE(first->IsChanged());
}

TEST(StdCtlNumEdit, FilterKeepsDigitsTheLastPointAndALeadingMinus)
{
    // `list`: a box that takes a comma-separated list (the logon's ports) keeps the commas.
    struct Case { QString in; bool minus; QString out; bool list = false; };
    // In "12.3.4" the first point goes and the last stays, giving "123.4". A minus found anywhere
    // moves to the front once if allowed, so "1-2" becomes "-12". Dropping the E turns "1.5E20"
    // into "1.520", a different number, and a comma is no decimal sign: "1 000,5" becomes "10005".
    // In list mode every comma stays, even around an empty entry.
    const Case cases[] = {
        {QStringLiteral("12.3.4"), false, QStringLiteral("123.4")},
        {QStringLiteral("1-2"), true, QStringLiteral("-12")},
        {QStringLiteral("1-2"), false, QStringLiteral("12")},
        {QStringLiteral("--5"), true, QStringLiteral("-5")},
        {QStringLiteral("１２3"), false, QStringLiteral("3")}, // full-width digits go
        {QStringLiteral("1.5E20"), false, QStringLiteral("1.520")},
        {QStringLiteral("abc"), false, QString()},
        {QStringLiteral(" 1 000,5 "), false, QStringLiteral("10005")},
        {QStringLiteral("56216,56206"), false, QStringLiteral("56216,56206"), true},
        {QStringLiteral("5432, ,x5433,"), true, QStringLiteral("5432,,5433,"), true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KdNumericFilter(c.in, c.minus, c.list), c.out) << c.in.toStdString();
        TkdNumEdit num;
        // Both switches are set before the text because the assignment is filtered with the
        // switches in force at that moment.
        num.SetAllowMinus(c.minus);
        num.SetAllowList(c.list);
        num.setText(c.in);
        EXPECT_EQ(num.text(), c.out) << "assignment passes the filter: " << c.in.toStdString();
    }
}

TEST(StdCtlNumEdit, TypingAndPastingPassTheFilterAndChangeHandlersSeeFilteredText)
{
    Form form;
    auto *num = form.Add(new TkdNumEdit);
    form.Show();
    Focus(num);
    QStringList seen;
    // Connected before the first key so that the list holds every text a change handler is given,
    // including those from clear and paste.
    QObject::connect(num, &QLineEdit::textChanged, num, [&seen](const QString &t) { seen << t; });

    QTest::keyClicks(num, QStringLiteral("12"));
    EXPECT_EQ(num->text(), QStringLiteral("12"));
    // The refused letter leaves "12" standing but moves the caret from 2 to 0, because the box's
    // text is put back as a whole.
    QTest::keyClick(num, Qt::Key_A);
    EXPECT_EQ(num->text(), QStringLiteral("12")) << "a letter is refused";
    EXPECT_EQ(num->cursorPosition(), 0) << "the filter replaced the text: caret at the start";
    EXPECT_FALSE(num->hasSelectedText());

    num->clear();
    // With minus refused, the sign, the comma, the first point and the x drop out, leaving
    // "12345.6". The second paste runs after minus is allowed and keeps the sign.
    QApplication::clipboard()->setText(QStringLiteral("-1,234.5.6x"));
    num->paste();
    EXPECT_EQ(num->text(), QStringLiteral("12345.6"));
    num->SetAllowMinus(true);
    num->clear();
    num->paste();
    EXPECT_EQ(num->text(), QStringLiteral("-12345.6"));
    // Filtering text that is already filtered changes nothing, so any raw text such as
    // "-1,234.5.6x" reaching a handler would differ from its filtered form here. Minus is allowed
    // in the check because the second paste legitimately delivers one.
    for (const QString &t : seen)
        EXPECT_EQ(t, KdNumericFilter(t, true)) << "handler saw unfiltered text " << t.toStdString();
}

TEST(StdCtlNumEdit, ValueIntReadsAndWritesEmptyAndSignedValues)
{
    TkdNumEdit num;
    EXPECT_EQ(num.ValueInt(), 0);
    // Zero is written only over existing text: the empty box stays empty here, while the box
    // holding "5" further down becomes "0". Reading an empty box gives 0 as well.
    num.SetValueInt(0);
    EXPECT_EQ(num.text(), QString()) << "0 leaves an empty box empty";
    num.SetValueInt(7);
    EXPECT_EQ(num.text(), QStringLiteral("7"));
    num.setText(QStringLiteral("5"));
    num.SetValueInt(0);
    EXPECT_EQ(num.text(), QStringLiteral("0"));
    // The written text passes the same filter as typed text, so without AllowMinus the sign is
    // dropped and -5 turns into 5. Callers that write negative numbers must allow minus first.
    num.SetValueInt(-5);
    EXPECT_EQ(num.text(), QStringLiteral("5")) << "no minus without AllowMinus";
    num.SetAllowMinus(true);
    num.SetValueInt(-5);
    EXPECT_EQ(num.text(), QStringLiteral("-5"));
    EXPECT_EQ(num.ValueInt(), -5);
}

TEST(StdCtlNumEdit, ValueIntRoundsHalfToEvenExactlyOverThe64BitRange)
{
    struct Case { QString text; qint64 value; };
    const Case cases[] = {
        {QStringLiteral("2.5"), 2},
        {QStringLiteral("3.5"), 4},
        {QStringLiteral("2.51"), 3},
        {QStringLiteral("-2.5"), -2},
        {QStringLiteral("-3.5"), -4},
        {QStringLiteral(".7"), 1},
        {QStringLiteral("."), 0},
        {QStringLiteral("9223372036854775807"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("-9223372036854775808"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("9007199254740993"), Q_INT64_C(9007199254740993)}, // not a double
        {QStringLiteral("9223372036854775808"), 0},                       // beyond the range
        {QStringLiteral("9223372036854775807.5"), 0},
    };
    TkdNumEdit num;
    // Otherwise the filter would strip the sign during setText and "-2.5" would be read as 2.
    num.SetAllowMinus(true);
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 2.51 is past the tie and
    // gives 3. 9007199254740993 is 2^53 + 1, which a detour through double would turn into ...992.
    // The largest value plus .5 is also a tie; its even neighbour lies one past the 64-bit range,
    // so the result is 0.
    for (const Case &c : cases) {
        num.setText(c.text);
        EXPECT_EQ(num.ValueInt(), c.value) << c.text.toStdString();
    }
    // Sequence limits written through ValueInt come back unchanged and without exponent.
    for (qint64 v : {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), Q_INT64_C(-1)}) {
        num.SetValueInt(v);
        EXPECT_EQ(num.text(), QString::number(v));
        EXPECT_EQ(num.ValueInt(), v);
    }
}

TEST(StdCtlNumEdit, ValueFloatWritesPlainDecimalTextWithoutExponent)
{
    struct Case { double value; QString text; };
    // The expected texts carry at most 15 significant digits: 123456789012345678 is rounded to
    // 123456789012346 and filled up with three zeros, and a third shows fifteen threes. An
    // exponent would be harmful in this box, since the filter drops the E and keeps the digits
    // after it.
    const Case cases[] = {
        {1.5e20, QStringLiteral("150000000000000000000")},
        {0.1, QStringLiteral("0.1")},
        {2.5, QStringLiteral("2.5")},
        {1.0 / 3, QStringLiteral("0.333333333333333")},
        {1e-7, QStringLiteral("0.0000001")},
        {123456789012345678.0, QStringLiteral("123456789012346000")},
        {-42.25, QStringLiteral("-42.25")},
    };
    TkdNumEdit num;
    num.SetAllowMinus(true);
    for (const Case &c : cases) {
        EXPECT_EQ(KdFloatToPlainText(c.value), c.text);
        // The box starts each case with other text in it, so the value has to replace that text
        // rather than fill an empty box.
        num.setText(QStringLiteral("1"));
        num.SetValueFloat(c.value);
        EXPECT_EQ(num.text(), c.text);
    }
    num.setText(QString());
    num.SetValueFloat(0);
    EXPECT_EQ(num.text(), QString()) << "0 leaves an empty box empty";
    // NaN and infinity both behave as 0 does: an empty box stays empty, and a box holding "3"
    // shows "0". Neither puts text such as "nan" or "inf" into the box.
    num.SetValueFloat(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(num.text(), QString());
    num.setText(QStringLiteral("3"));
    num.SetValueFloat(std::numeric_limits<double>::infinity());
    EXPECT_EQ(num.text(), QStringLiteral("0"));
    num.setText(QStringLiteral("12.75"));
    EXPECT_DOUBLE_EQ(num.ValueFloat(), 12.75);
    // A lone point passes the filter, so reading has to cope with it; it counts as 0.
    num.setText(QStringLiteral("."));
    EXPECT_DOUBLE_EQ(num.ValueFloat(), 0.0);
}

TEST(StdCtlNavigation, EnterAndArrowKeysMoveBetweenControls)
{
    Form form;
    auto *a = form.Add(new TkdStrEdit);
    auto *b = form.Add(new TkdStrEdit);
    auto *c = form.Add(new TkdNumEdit);
    auto *d = form.Add(new TkdCheckBox(QStringLiteral("d")));
    auto *e = form.Add(new TkdRadioButton(QStringLiteral("e")));
    form.Show();
    a->setText(QStringLiteral("abc"));
    b->setText(QStringLiteral("xyz"));

    Focus(a);
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_TRUE(b->hasFocus()) << "Enter moves on";

    b->setCursorPosition(1);
    QTest::keyClick(b, Qt::Key_Right);
    EXPECT_TRUE(b->hasFocus()) << "caret inside: Right moves the caret";
    EXPECT_EQ(b->cursorPosition(), 2);
    // Starting from caret position 2, the first press reaches 3, the end of "xyz", and only the
    // second one leaves the box.
    QTest::keyClick(b, Qt::Key_Right);
    QTest::keyClick(b, Qt::Key_Right);
    EXPECT_TRUE(c->hasFocus()) << "Right at the end moves on";

    Focus(b);
    b->selectAll();
    b->setSelection(0, 3);
    // Left may leave a box only when the caret is at 0 and nothing is selected. With the whole
    // text selected the key stays in the box, as it would in any line edit.
    QTest::keyClick(b, Qt::Key_Left);
    EXPECT_TRUE(b->hasFocus()) << "something selected: Left stays";
    b->setCursorPosition(0);
    QTest::keyClick(b, Qt::Key_Left);
    EXPECT_TRUE(a->hasFocus()) << "Left at position 0 moves back";

    // Down and Up move between text boxes without regard to the caret, unlike Left and Right.
    QTest::keyClick(a, Qt::Key_Down);
    EXPECT_TRUE(b->hasFocus());
    QTest::keyClick(b, Qt::Key_Up);
    EXPECT_TRUE(a->hasFocus());

    Focus(d);
    // The keypad Enter is used here and the main Return key on the radio button, so both key codes
    // are covered. The check box must pass the key on without toggling.
    QTest::keyClick(d, Qt::Key_Enter);
    EXPECT_TRUE(e->hasFocus()) << "check box: Enter moves on";
    EXPECT_FALSE(d->isChecked());
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_TRUE(a->hasFocus()) << "radio button: Enter moves on (wrapping)";
}

TEST(StdCtlNavigation, SwitchesTurnNavigationOffAndClaimTheTabKey)
{
    Form form;
    auto *a = form.Add(new TkdStrEdit);
    auto *b = form.Add(new TkdStrEdit);
    auto *c = form.Add(new TkdStrEdit);
    form.Show();
    // Despite its name, false means that Enter no longer moves the focus: the key goes through to
    // QLineEdit, which then emits returnPressed, as the spy confirms.
    a->SetWantReturns(false);
    a->SetWantArrow(false);
    b->SetWantTabs(true);
    QSignalSpy returns(a, &QLineEdit::returnPressed);

    Focus(a);
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_TRUE(a->hasFocus());
    EXPECT_EQ(returns.count(), 1) << "Enter left to the standard handling";
    QTest::keyClick(a, Qt::Key_Down);
    // The box is empty, so the caret is already at its end and Right would leave the box if arrow
    // navigation were on.
    QTest::keyClick(a, Qt::Key_Right);
    EXPECT_TRUE(a->hasFocus());

    QTest::keyClick(a, Qt::Key_Tab);
    EXPECT_TRUE(b->hasFocus()) << "a normal control leaves Tab to focus movement";
    QTest::keyClick(b, Qt::Key_Tab);
    EXPECT_TRUE(b->hasFocus()) << "WantTabs keeps Tab in the control";
    // The switch works on a control that is shown and focused; the very next Tab already moves on.
    b->SetWantTabs(false);
    QTest::keyClick(b, Qt::Key_Tab);
    EXPECT_TRUE(c->hasFocus());
}

TEST(StdCtlNavigation, DefaultButtonTakesEnterBeforeTheControls)
{
    // A dialog is needed because QDialog is what passes Enter to its default button; the plain
    // widget the other tests use has no such handling.
    Form form(new QDialog);
    auto *a = form.Add(new TkdStrEdit);
    auto *b = form.Add(new TkdStrEdit);
    auto *ok = form.Add(new QPushButton(QStringLiteral("OK")));
    form.Show();
    // A dialog makes its first auto-default button the default one when it is shown.
    ok->setAutoDefault(false);
    ok->setDefault(false);
    QSignalSpy clicked(ok, &QPushButton::clicked);

    Focus(a);
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_TRUE(b->hasFocus()) << "no default button: Enter moves on";
    ok->setDefault(true);
    QTest::keyClick(b, Qt::Key_Return);
    // The spy has been counting since before the first Enter, so a count of 1 also shows that the
    // earlier Enter did not click the button.
    EXPECT_EQ(clicked.count(), 1) << "the default button takes Enter";
}

TEST(StdCtlNavigation, ComboBoxArrowKeysByStyle)
{
    Form form;
    auto *before = form.Add(new TkdStrEdit);
    auto *list = form.Add(new TkdComboBox);
    auto *edit = form.Add(new TkdComboBox);
    auto *after = form.Add(new TkdStrEdit);
    // The first item becomes current when the list is filled, so Down leads from index 0 to 1 and
    // Up back again. In a drop-down list these keys choose items instead of moving the focus.
    list->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    edit->setEditable(true);
    edit->addItems({QStringLiteral("x")});
    form.Show();

    Focus(list);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(list->currentIndex(), 1) << "Down changes the item";
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentIndex(), 0);
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_TRUE(before->hasFocus()) << "drop-down list: Left always moves";
    Focus(list);
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_TRUE(edit->hasFocus()) << "drop-down list: Right always moves";

    edit->setEditText(QStringLiteral("ab"));
    // With the caret between "a" and "b", the first Right moves it to the end and the second
    // leaves the box, the same rule as in the text boxes.
    edit->lineEdit()->setCursorPosition(1);
    QTest::keyClick(edit, Qt::Key_Right);
    EXPECT_TRUE(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Right);
    EXPECT_TRUE(after->hasFocus());
    Focus(edit);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(after->hasFocus());
    // A plain editable QComboBox inserts its text as a new item on Enter and completes from its
    // items; both standard behaviours have to be off. "ab" is not in the list, so an insertion
    // would raise the count to 2.
    EXPECT_EQ(edit->count(), 1) << "Enter does not add the text as an item";
    EXPECT_EQ(edit->lineEdit()->completer(), nullptr) << "no completion from the items";
}

TEST(StdCtlLook, DisabledTextBoxesShowTheButtonFaceAndCharCaseConverts)
{
    TkdStrEdit edit;
    TkdComboBox combo;
    combo.setEditable(true);
    const QColor face = QApplication::palette().color(QPalette::Active, QPalette::Button);
    // Despite its name this holds the Base role, the background of text fields, and not
    // QPalette::Window. The loop checks that it returns when a box is enabled again.
    const QColor window = QApplication::palette().color(QPalette::Active, QPalette::Base);
    for (QWidget *w : std::initializer_list<QWidget *>{&edit, &combo}) {
        w->setEnabled(false);
        EXPECT_EQ(w->palette().color(QPalette::Disabled, QPalette::Base), face);
        w->setEnabled(true);
        EXPECT_EQ(w->palette().color(QPalette::Active, QPalette::Base), window);
    }
    edit.setText(QStringLiteral("MixEd"));
    // The edit box converts the text already standing in it when the rule is set; the combo box
    // leaves such text alone.
    edit.SetCharCase(ecLowerCase);
    EXPECT_EQ(edit.text(), QStringLiteral("mixed"));
    // The combo box converts what is typed; a text the program sets stays as it is.
    combo.SetCharCase(ecUpperCase);
    combo.setEditText(QStringLiteral("name"));
    EXPECT_EQ(combo.Text(), QStringLiteral("name"));
    combo.lineEdit()->clear();
    QTest::keyClicks(combo.lineEdit(), QStringLiteral("name"));
    EXPECT_EQ(combo.Text(), QStringLiteral("NAME"));
}

// The case rule of the boxes that take names converts as the server folds a bare name: A-Z
// (or a-z) only. A full-width or accented letter typed stays as it was typed.
TEST(StdCtlCase, TheCaseRuleFoldsAToZOnly)
{
    struct Case { TEditCharCase charCase; QString typed, shown; };
    // Each text mixes ASCII letters with others so that a full Unicode conversion would fail:
    // QString::toLower would turn "ÉtÉ Ab" into "été ab", but only the A may change.
    const Case cases[] = {
        {ecLowerCase, QStringLiteral("R2_ＰＴ"), QStringLiteral("r2_ＰＴ")},
        {ecLowerCase, QStringLiteral("ÉtÉ Ab"), QStringLiteral("ÉtÉ ab")},
        {ecUpperCase, QStringLiteral("r2_ｐｔ"), QStringLiteral("R2_ｐｔ")},
        {ecUpperCase, QStringLiteral("été ab"), QStringLiteral("éTé AB")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        TkdStrEdit edit;
        edit.SetCharCase(c.charCase);
        TkdComboBox combo;
        combo.setEditable(true);
        combo.SetCharCase(c.charCase);
        // The combo box is tested through its inner line edit, where typed text ends up. The cast
        // gives both list elements the same pointer type.
        for (QLineEdit *line : {static_cast<QLineEdit *>(&edit), combo.lineEdit()}) {
            line->setFocus();
            typing::TypeText(line, c.typed);
            EXPECT_EQ(line->text(), c.shown);
        }
    }
}

TEST(StdCtlLook, ShowingOrFocusingAComboBoxKeepsTheCaseOfALoadedName)
{
    // The case rule is set before the box becomes editable (as a window sets its boxes up),
    // then a name read from the catalogs is loaded.
    for (TEditCharCase charCase : {ecLowerCase, ecUpperCase}) {
        QWidget window;
        auto *combo = new TkdComboBox(&window);
        auto *other = new QLineEdit(&window);
        // No line edit exists yet, so the box has to remember the rule and apply it to the line
        // edit that setEditable creates next.
        combo->SetCharCase(charCase);
        combo->setEditable(true);
        // "Orders" contains both cases, so a wrong conversion shows up under either rule, as
        // "orders" or "ORDERS".
        combo->setEditText(QStringLiteral("Orders"));
        window.show();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
        EXPECT_EQ(combo->Text(), QStringLiteral("Orders"));
        combo->setFocus();
        // Leaving the box and coming back covers both focus events, neither of which may convert
        // the loaded name.
        other->setFocus();
        combo->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(combo->Text(), QStringLiteral("Orders"));
        // What is typed from now on follows the rule.
        combo->lineEdit()->clear();
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("MiXed"));
        EXPECT_EQ(combo->Text(), charCase == ecLowerCase ? QStringLiteral("mixed") : QStringLiteral("MIXED"));
        // Setting the rule again leaves the standing text (a name the program put there) alone.
        combo->setEditText(QStringLiteral("Orders"));
        combo->SetCharCase(charCase);
        EXPECT_EQ(combo->Text(), QStringLiteral("Orders"));
    }
}

// The lower-case input of an editable combo box is for what the user types (keys, the input
// method, a paste): an item taken from its list, with the keyboard or by the program, keeps
// its case, so "Cmp" chosen stays "Cmp" beside "cmp". Before, the case rule converted every
// text that reached the box, the item chosen among them.
TEST(StdCtlLook, AComboBoxConvertsWhatIsTypedNeverAnItemOfItsList)
{
    QWidget window;
    auto *combo = new TkdComboBox(&window);
    combo->setEditable(true);
    combo->SetCharCase(ecLowerCase);
    // The first two items differ only in case, so picking an item by a case-insensitive text match
    // could land on the wrong one.
    combo->addItems({QStringLiteral("cmp"), QStringLiteral("Cmp"), QStringLiteral("Other")});
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
    window.show();
    QApplication::setActiveWindow(&window);
    combo->setFocus();
    QCoreApplication::processEvents();

    // Taken from the dropped-down list with Enter.
    combo->showPopup();
    combo->view()->setCurrentIndex(combo->model()->index(1, 0));
    // The key goes to the popup's view, which handles the choice, and not to the box. The item at
    // index 1 must arrive as "Cmp".
    QTest::keyClick(combo->view(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(combo->Text(), QStringLiteral("Cmp"));
    // Down in the box takes the next item as it is.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->Text(), QStringLiteral("Other"));
    // Set by the program.
    combo->setCurrentIndex(1);
    EXPECT_EQ(combo->Text(), QStringLiteral("Cmp"));
    combo->setEditText(QStringLiteral("Loaded"));
    EXPECT_EQ(combo->Text(), QStringLiteral("Loaded"));

    // Typed into the box (its keys reach the box), and pasted.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo, QStringLiteral("TyPed"));
    EXPECT_EQ(combo->Text(), QStringLiteral("typed"));
    QApplication::clipboard()->setText(QStringLiteral("PASTED"));
    combo->lineEdit()->selectAll();
    QTest::keyClick(combo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(combo->Text(), QStringLiteral("pasted"));
    // Characters of the input method.
    combo->lineEdit()->selectAll();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("IME"));
    QApplication::sendEvent(combo, &commit);
    EXPECT_EQ(combo->Text(), QStringLiteral("ime"));

    // A text dropped onto the line edit itself (it never passes through the box).
    combo->setEditText(QString());
    QMimeData dropped;
    dropped.setText(QStringLiteral("DroPPed"));
    const QPoint at = combo->lineEdit()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(combo->lineEdit(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(combo->lineEdit(), &drop);
    EXPECT_EQ(combo->Text(), QStringLiteral("dropped"));

    // The line edit's own paste (what its context menu's item runs).
    QApplication::clipboard()->setText(QStringLiteral("MENU"));
    combo->lineEdit()->selectAll();
    // Called by name, so the slot is looked up in the line edit's meta-object at run time and not
    // chosen by the static type of the pointer.
    QMetaObject::invokeMethod(combo->lineEdit(), "paste");
    EXPECT_EQ(combo->Text(), QStringLiteral("menu"));

    // Whoever follows the box's text sees the converted text last.
    QString last;
    // Only the last signalled text is kept: an unconverted text may be signalled in between, but
    // the final signal must carry the converted one.
    const QMetaObject::Connection follow =
        QObject::connect(combo, &QComboBox::editTextChanged, [&last](const QString &t) { last = t; });
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo, QStringLiteral("AbC"));
    EXPECT_EQ(last, QStringLiteral("abc"));
    // The lambda refers to a local string that is destroyed before the window and its combo box,
    // so the connection has to end here.
    QObject::disconnect(follow);
}

TEST(StdCtlListBox, SelectAllOnlyInMultiSelectLists)
{
    TkdListBox list;
    list.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // In a single-selection list the call selects nothing, not even the current item.
    list.selectAll();
    EXPECT_EQ(list.selectedItems().size(), 0);
    list.SetMultiSelect(true);
    list.selectAll();
    EXPECT_EQ(list.selectedItems().size(), 3);
}

// A text box keeps whatever length is typed, pasted or loaded into it: the edit box, the
// editable combo box (made editable through its own class or through QComboBox, whose text box
// gets the rule when shown) and a plain QLineEdit given the rule. Before, every one cut the text
// at 32,767 characters without a word; a box with a specified maximum keeps it.
TEST(StdCtlLength, TextBoxesKeepATextOfAnyLength)
{
    QString longText;
    // Each round adds three characters, a four-digit number and a blank, 8 in all, so 12,000
    // rounds make 96,000 characters. The remainder keeps the number at four digits. The assertion
    // below makes sure the text is really far beyond the usual limit.
    for (int i = 0; i < 12000; ++i)
        longText += QStringLiteral("長い値%1 ").arg(i % 10000, 4, 10, QLatin1Char('0'));
    ASSERT_GT(longText.size(), 90000);
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *edit = new TkdStrEdit;
    auto *combo = new TkdComboBox;
    combo->setEditable(true);
    auto *qtCombo = new TkdComboBox;
    // setEditable is not virtual in QComboBox, so the cast bypasses the derived class's own
    // version.
    static_cast<QComboBox *>(qtCombo)->setEditable(true);
    auto *plain = new QLineEdit;
    KdKeepWholeText(plain);
    auto *digits = new TkdNumEdit;
    digits->setMaxLength(9);
    for (QWidget *w : std::initializer_list<QWidget *>{edit, combo, qtCombo, plain, digits})
        layout->addWidget(w);
    // The form has to be shown before the line edits are collected below, since one of the boxes
    // only gets the length rule on showing.
    form.show();
    QApplication::processEvents();
    const struct {
        const char *what;
        QLineEdit *box;
    } boxes[] = {{"TkdStrEdit", edit}, {"TkdComboBox", combo->lineEdit()}, {"TkdComboBox made editable as a QComboBox", qtCombo->lineEdit()},
                 {"a plain QLineEdit", plain}};
    for (const auto &b : boxes) {
        ASSERT_NE(b.box, nullptr) << b.what;
        // Loaded, then typed at its end.
        b.box->setText(longText);
        // Comparing inside EXPECT_TRUE keeps a failure readable: it reports the length instead of
        // printing two texts of 96,000 characters.
        EXPECT_TRUE(b.box->text() == longText) << b.what << ": loaded whole, " << b.box->text().size();
        b.box->setFocus();
        // Moves the caret to the end without selecting; with a selection the typed "z" would
        // replace text instead of being appended.
        b.box->end(false);
        QTest::keyClicks(b.box, QStringLiteral("z"));
        EXPECT_TRUE(b.box->text() == longText + QStringLiteral("z")) << b.what << ": typed at the end, " << b.box->text().size();
        // Pasted into the emptied box.
        b.box->clear();
        // The pasted text is twice as long, 192,000 characters, so it also exceeds what the box
        // held before.
        QApplication::clipboard()->setText(longText + longText);
        QTest::keyClick(b.box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(b.box->text() == longText + longText) << b.what << ": pasted whole, " << b.box->text().size();
    }
    // Thirteen digits are typed and the box stops after nine. It is left out of the loop above
    // because its own maximum would cut the long text.
    QTest::keyClicks(digits, QStringLiteral("1234567890123"));
    EXPECT_EQ(digits->text(), QStringLiteral("123456789")) << "a specified maximum stays";
}

// Options dialog of the full-text search.
#include "browser/fgrep.h"

#include "browser/side_button_dialog.h"
#include "core/kdsub_msg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Builds the controls and connects OK to the check in btnOkClick; ShowWindow then presets them,
// runs the dialog and reads the answers back from them.
TfrmGrep::TfrmGrep(QWidget *AParent) : QDialog(AParent)
{
    const TSideButtonFrame frame = BuildSideButtonFrame(this, QStringLiteral("frmGrep"), QStringLiteral("全文検索"),
                                                        392, 193, QStringLiteral("開始"));
    QVBoxLayout *left = frame.Controls;
    btnOk = frame.Ok;
    btnCancel = frame.Cancel;
    left->addWidget(new QLabel(QStringLiteral("検索文字列"), this));
    txtGrepWord = new QLineEdit(this);
    txtGrepWord->setObjectName(QStringLiteral("txtGrepWord"));
    left->addWidget(txtGrepWord);
    auto *group = new QGroupBox(QStringLiteral(" 対象オブジェクト "), this);
    group->setObjectName(QStringLiteral("rdoObject"));
    auto *radios = new QVBoxLayout(group);
    grpObject = new QButtonGroup(this);
    const char *const items[] = {"現在選択中のオブジェクト", "現在一覧表示されているオブジェクト",
                                 "現在選択中のスキーマ、タイプで再検索したオブジェクト", "全てのオブジェクト"};
    // Each button's id is its index in items, so checkedId() gives the Mode directly; reordering
    // the texts changes what a Mode value selects.
    for (int i = 0; i < 4; ++i) {
        rdoObject[i] = new QRadioButton(QString::fromUtf8(items[i]), group);
        grpObject->addButton(rdoObject[i], i);
        radios->addWidget(rdoObject[i]);
    }
    left->addWidget(group);
    chkCharCase = new QCheckBox(QStringLiteral("大文字小文字を区別する"), this);
    chkCharCase->setObjectName(QStringLiteral("chkCharCase"));
    left->addWidget(chkCharCase);
    connect(btnOk, &QPushButton::clicked, this, &TfrmGrep::btnOkClick);
    // The dialog opens to be typed into: the search text has the focus, not 開始.
    txtGrepWord->setFocus();
}

void TfrmGrep::btnOkClick()
{
    // The trim serves this test alone: a text of blanks keeps the dialog open, while " ab " passes
    // and keeps its blanks.
    if (txtGrepWord->text().trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("検索する文字列を指定して下さい。"), MB_ICONWARNING | MB_OK);
        txtGrepWord->setFocus();
        return;
    }
    // ShowWindow compares the result of exec() with this 1; any other result counts as cancelled.
    done(1);
}

bool TfrmGrep::ShowWindow(QString &GrepWord, int &Mode, bool &CharCase)
{
    TfrmGrep form(DialogOwner());
    form.txtGrepWord->setText(GrepWord);
    // A Mode outside 0 to 3, such as -1 or 4, falls back to the first button, so a button is
    // checked from the start and checkedId() finds one.
    if (Mode >= 0 && Mode < 4)
        form.rdoObject[Mode]->setChecked(true);
    else
        form.rdoObject[0]->setChecked(true);
    // The caller's CharCase is not read: the box starts cleared each time.
    form.chkCharCase->setChecked(false);
    if (form.exec() != 1)
        return false;
    CharCase = form.chkCharCase->isChecked();
    GrepWord = form.txtGrepWord->text();
    // CharCase must be set from the box before this test. Upper-casing follows the default locale:
    // "abc" gives "ABC".
    if (!CharCase)
        GrepWord = QLocale().toUpper(GrepWord);
    Mode = form.grpObject->checkedId();
    return true;
}

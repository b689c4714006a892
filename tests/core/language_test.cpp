// The program speaks Japanese whatever the machine's locale: Qt's own dialog texts and the
// names of months and days.
#include "core/kdsub_start.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(JapaneseLanguage, QtsOwnTextsAndDateNamesAreJapaneseWhateverTheLocale)
{
    const QLocale before;
    InstallJapaneseLanguage();
    EXPECT_EQ(QLocale().monthName(1), QStringLiteral("1月"));
    EXPECT_EQ(QLocale().dayName(1), QStringLiteral("月曜日"));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));

    QFileDialog dialog(nullptr, QStringLiteral("ファイルを開く"), QDir::tempPath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.resize(640, 400);
    dialog.show();
    auto *lookIn = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_NE(lookIn->text(), QStringLiteral("Look in:"));
    EXPECT_NE(dialog.labelText(QFileDialog::FileType), QStringLiteral("Files of type:"));
    if (qEnvironmentVariableIsSet("VANTOR_SCREENSHOT_DIR"))
        dialog.grab().save(qEnvironmentVariable("VANTOR_SCREENSHOT_DIR") + QStringLiteral("/file-dialog.png"));
    QLocale::setDefault(before);
}

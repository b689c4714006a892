// The program speaks Japanese whatever the machine's locale: Qt's own dialog texts and the
// names of months and days.
#include "core/kddialogsupport.h"
#include "core/kdsub_start.h"
#include "support/modal.h"

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QHeaderView>
#include <QTreeView>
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

// The file list of the program's file dialogs speaks the program's language: a folder's type
// reads フォルダー, a small file's size counts バイト, and the times are written in the program's
// own format without month names. Before, Qt wrote "Folder", "38 bytes" and "17 Dec 2026
// 10:13:32" (English under any machine locale but Japanese, and cut in the narrow column).
TEST(JapaneseLanguage, TheFileDialogsListTypesSizesAndTimesInJapanese)
{
    const QLocale before;
    InstallJapaneseLanguage();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QFile file(dir.filePath(QStringLiteral("walk.sql")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("select :a::int + 1 AS c, :b::text AS d");
    ASSERT_TRUE(file.flush());
    const QDateTime when(QDate(2026, 1, 5), QTime(9, 7));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    file.close();

    QMap<QString, QStringList> rows; // name -> the texts of the size, type and time columns
    OnModalDialog<QFileDialog>([&](QFileDialog *d) {
        auto *view = d->findChild<QTreeView *>(QStringLiteral("treeView"));
        if (view) {
            QAbstractItemModel *m = view->model();
            const bool listed = QTest::qWaitFor([&] { return m->rowCount(view->rootIndex()) == 2; }, 20000);
            EXPECT_TRUE(listed);
            QApplication::processEvents();
            for (int r = 0; r < m->rowCount(view->rootIndex()); ++r) {
                auto text = [&](int c) { return m->index(r, c, view->rootIndex()).data(Qt::DisplayRole).toString(); };
                rows.insert(text(0), {text(1), text(2), text(3)});
                // The size, type and time show whole (the view's margins aside).
                for (int c = 1; c <= 3; ++c)
                    EXPECT_GE(view->header()->sectionSize(c), view->fontMetrics().horizontalAdvance(text(c)))
                        << text(c).toStdString() << " is cut";
            }
            // 更新日, the last column, ends inside the list: the name column takes the room the
            // others leave. Before, it ran past the dialog's right edge.
            EXPECT_LE(view->header()->sectionViewportPosition(3) + view->header()->sectionSize(3), view->viewport()->width());
        }
        d->reject();
    });
    TOpenFileRequest request;
    request.FileName = dir.path();
    request.Filter = QStringLiteral("SQLファイル(*.sql)|*.sql");
    EXPECT_TRUE(PromptOpenFile(request).isEmpty());
    ASSERT_EQ(rows.size(), 2) << "the dialog showed no list";
    EXPECT_EQ(rows.value(QStringLiteral("walk.sql")).value(0), QStringLiteral("38 バイト"));
    EXPECT_EQ(rows.value(QStringLiteral("walk.sql")).value(2), QStringLiteral("2026/01/05 9:07"));
    EXPECT_EQ(rows.value(QStringLiteral("sub")).value(1), QStringLiteral("フォルダー"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d{1,2}:\\d\\d$"))
                    .match(rows.value(QStringLiteral("sub")).value(2))
                    .hasMatch())
        << rows.value(QStringLiteral("sub")).join(u'|').toStdString();
    QLocale::setDefault(before);
}

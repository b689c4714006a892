// The Japanese reason of a failed file operation, from real failures of QFile and QSaveFile.
#include "platform/file_error.h"
#include "support/qstring_printer.h"
#include "support/qt_japanese_texts.h"
#include "support/unreadable_file.h"
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

// Each case makes a device fail the way a user's file does and names the reason expected.
struct DeviceCase {
    const char *what;
    // Fills reason only when it returns true. A false return means the operation unexpectedly
    // worked, which stops the whole check. The dir argument is the temporary folder; cases with a
    // fixed or captured path ignore it.
    std::function<bool(const QString &dir, QString *reason)> fail;  // true when it failed
    QString expected;
};

// Reads the reason straight after the failed open, while the device still holds that error. On
// success the reason stays untouched and the caller's local device closes the file when it goes
// out of scope.
bool openFails(QFileDevice &f, QIODevice::OpenMode mode, QString *reason)
{
    if (f.open(mode))
        return false;
    *reason = FileErrorReason(f);
    return true;
}

// Shared by the two tests below, so the same failures must give the same reasons whichever texts
// Qt supplies. It returns void because the ASSERT macros leave the function with a plain return.
void checkRealFailures()
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path();
    // Used by two cases: as a path component that is not a folder, and as the existing file that a
    // NewOnly open must refuse.
    QFile plain(dir + "/plain.txt");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Each あ takes 3 bytes in UTF-8, so the name is 300 * 3 + 4 = 904 bytes, well over the 255
    // that Linux file systems commonly allow.
    const QString longName = dir + "/" + QString(300, u'あ') + ".txt";
    QFile locked(dir + "/locked.sql");
    ASSERT_TRUE(locked.open(QIODevice::WriteOnly));
    locked.close();
    // Declared at function scope so that it is still alive when the loop below opens locked.sql;
    // the file has to exist before this.
    testsupport::TUnreadableFile unreadable(locked.fileName());
    ASSERT_TRUE(unreadable.Ok());

    const DeviceCase cases[] = {
        {"missing file read",
         [](const QString &d, QString *r) { QFile f(d + "/missing.sql"); return openFails(f, QIODevice::ReadOnly, r); },
         QStringLiteral("ファイルまたはフォルダーがありません")},
        {"folder read as a file",
         [](const QString &d, QString *r) { QFile f(d); return openFails(f, QIODevice::ReadOnly, r); },
         QStringLiteral("フォルダーです")},
        {"folder written as a file",
         [](const QString &d, QString *r) { QFile f(d); return openFails(f, QIODevice::WriteOnly, r); },
         QStringLiteral("フォルダーです")},
        {"folder saved over",
         [](const QString &d, QString *r) { QSaveFile f(d); return openFails(f, QIODevice::WriteOnly, r); },
         QStringLiteral("フォルダーです")},
        {"file in a missing folder",
         [](const QString &d, QString *r) { QFile f(d + "/no/such/x.sql"); return openFails(f, QIODevice::WriteOnly, r); },
         QStringLiteral("ファイルまたはフォルダーがありません")},
        {"saved file in a missing folder",
         [](const QString &d, QString *r) { QSaveFile f(d + "/no/such/x.sql"); return openFails(f, QIODevice::WriteOnly, r); },
         QStringLiteral("ファイルまたはフォルダーがありません")},
        {"file under a file",
         [](const QString &d, QString *r) { QFile f(d + "/plain.txt/x.sql"); return openFails(f, QIODevice::WriteOnly, r); },
         QStringLiteral("パスの途中にフォルダーではないものがあります")},
        {"name over the file-system limit",
         [longName](const QString &, QString *r) { QFile f(longName); return openFails(f, QIODevice::WriteOnly, r); },
         QStringLiteral("ファイル名が長すぎます")},
        {"new file that exists",
         [](const QString &d, QString *r) { QFile f(d + "/plain.txt"); return openFails(f, QIODevice::WriteOnly | QIODevice::NewOnly, r); },
         QStringLiteral("ファイルが既にあります")},
        {"file of another user",
         [](const QString &d, QString *r) { QFile f(d + "/locked.sql"); return openFails(f, QIODevice::ReadOnly, r); },
         QStringLiteral("アクセスが許可されていません")},
        // The kernel's attribute folder refuses new files even to root.
        {"new file in /sys",
         [](const QString &, QString *r) { QFile f("/sys/vantor_no_such_attribute"); return openFails(f, QIODevice::WriteOnly, r); },
         QStringLiteral("アクセスが許可されていません")},
        // /dev/full takes the open and fails every write with "no space left".
        {"write to a full device",
         [](const QString &, QString *r) {
             // Unbuffered sends the bytes to the device within write() itself instead of leaving
             // them in QFile's buffer.
             QFile f("/dev/full");
             if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                 return false;
             // write() gives -1 on an error, so flush() is tried only after an accepted write. The
             // case counts as not failing only when both succeed.
             if (f.write("select 1;\n") >= 0 && f.flush())
                 return false;
             *r = FileErrorReason(f);
             return true;
         },
         QStringLiteral("ディスクの空き領域が足りません")},
    };
    for (const DeviceCase &c : cases) {
        // A fresh string for each case, so a reason left from the previous one cannot satisfy the
        // comparison.
        QString reason;
        ASSERT_TRUE(c.fail(dir, &reason)) << c.what;
        EXPECT_EQ(reason, c.expected) << c.what;
    }
}

TEST(FileErrorReason, RealFailuresOfFileDevicesReadInJapanese)
{
    checkRealFailures();
}

// The program installs Qt's own Japanese texts; the texts Qt then gives for a failure
// without an error number (a folder opened as a file) are recognised as well.
TEST(FileErrorReason, RealFailuresReadTheSameUnderQtsJapaneseTexts)
{
    // Has to come before the check and stay in scope until it ends, because the failures must
    // happen while these texts are in use.
    testsupport::TQtJapaneseTexts japanese;
    ASSERT_TRUE(japanese.Ok()) << testsupport::TQtJapaneseTexts::kMissing;
    checkRealFailures();
}

TEST(FileErrorReason, ErrorNumbersReadInJapaneseAndUnknownOnesKeepTheSystemText)
{
    // EDOM stands for the numbers without a Japanese text: it is a maths error, not a file one.
    // Its expected value comes from strerror at run time, so the case does not depend on the
    // system's language.
    const struct { int err; QString expected; } cases[] = {
        {ENOENT, QStringLiteral("ファイルまたはフォルダーがありません")},
        {EACCES, QStringLiteral("アクセスが許可されていません")},
        {EISDIR, QStringLiteral("フォルダーです")},
        {ENOTDIR, QStringLiteral("パスの途中にフォルダーではないものがあります")},
        {ENOSPC, QStringLiteral("ディスクの空き領域が足りません")},
        {EROFS, QStringLiteral("読み取り専用のファイルシステムです")},
        {EDQUOT, QStringLiteral("ディスクの使用量の制限を超えています")},
        {EEXIST, QStringLiteral("ファイルが既にあります")},
        {EMFILE, QStringLiteral("開いているファイルが多すぎます")},
        {EFBIG, QStringLiteral("ファイルが大きすぎます")},
        {EIO, QStringLiteral("入出力エラーが起きました")},
        {ENAMETOOLONG, QStringLiteral("ファイル名が長すぎます")},
        {EDOM, QString::fromLocal8Bit(std::strerror(EDOM))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileErrorReason(c.err), c.expected) << c.err;
}

TEST(FileErrorReason, TextsOfOtherFailuresPassUnchanged)
{
    // A device failure that comes from no file-system error keeps Qt's text.
    QFile f;
    // A QFile without a name is refused by Qt itself, before any system call could set an error
    // number.
    EXPECT_FALSE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(FileErrorReason(f), f.errorString());
    // Without this, two empty strings would satisfy the comparison above.
    EXPECT_FALSE(f.errorString().isEmpty());
}

} // namespace

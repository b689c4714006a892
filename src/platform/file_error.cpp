#include "platform/file_error.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QStringList>

#include <cerrno>
#include <cstring>

namespace {

struct Reason {
    int Errno;
    const char16_t *Text;
};

// The system errors a file operation meets in practice.
constexpr Reason kReasons[] = {
    {ENOENT, u"ファイルまたはフォルダーがありません"},
    {EACCES, u"アクセスが許可されていません"},
    {EPERM, u"操作が許可されていません"},
    {EISDIR, u"フォルダーです"},
    {ENOTDIR, u"パスの途中にフォルダーではないものがあります"},
    {ENOSPC, u"ディスクの空き領域が足りません"},
    {EDQUOT, u"ディスクの使用量の制限を超えています"},
    {EROFS, u"読み取り専用のファイルシステムです"},
    {EEXIST, u"ファイルが既にあります"},
    {EMFILE, u"開いているファイルが多すぎます"},
    {ENFILE, u"システム全体で開いているファイルが多すぎます"},
    {EFBIG, u"ファイルが大きすぎます"},
    {EIO, u"入出力エラーが起きました"},
    {ENAMETOOLONG, u"ファイル名が長すぎます"},
    {ELOOP, u"シンボリックリンクの段数が多すぎます"},
    {ETXTBSY, u"実行中のファイルです"},
    {EBUSY, u"使用中です"},
    {ENXIO, u"デバイスがありません"},
};

QString textOf(const Reason &r) { return QString::fromUtf16(r.Text); }

// Whether Text is Qt's message Source of Context, English or translated; a "%1" in it
// stands for any text (a file name).
bool isQtText(const QString &Text, const char *Context, const char *Source)
{
    for (const QString &form : {QString::fromLatin1(Source), QCoreApplication::translate(Context, Source)}) {
        const QStringList parts = form.split(QStringLiteral("%1"));
        if (parts.size() == 1 ? Text == form
                              : Text.size() >= parts.front().size() + parts.back().size()
                                    && Text.startsWith(parts.front()) && Text.endsWith(parts.back()))
            return true;
    }
    return false;
}

} // namespace

QString FileErrorReason(int Errno)
{
    for (const Reason &r : kReasons)
        if (r.Errno == Errno)
            return textOf(r);
    return QString::fromLocal8Bit(std::strerror(Errno));
}

QString FileErrorReason(const QIODevice &Device)
{
    // Our writers' text is already the reason in Japanese, and comes back unchanged below.
    const QString text = Device.errorString();
    // A file device keeps no error number: at the failed system call Qt stores the text
    // qt_error_string(errno) gives, and that is all that survives. Reading errno after the
    // caller's QFile call instead is unsound: writes are buffered, so the failing write
    // happens inside a later flush, close or QSaveFile::commit, and the calls made after it
    // (closing, removing the temporary file, allocating the text) may overwrite errno.
    // qt_error_string gives the same text for the same number in whatever language the C
    // library speaks at the moment, so the number is found again by comparing with the text
    // of each known number. No English wording is copied here, and none goes missing.
    for (const Reason &r : kReasons)
        if (text == qt_error_string(r.Errno))
            return textOf(r);
    // Texts of Qt's own for failures that carry no error number, in English or as a
    // translation of Qt's installed for the program's language gives them.
    if (isQtText(text, "QIODevice", "file to open is a directory")  // QFile on a folder, to read
        || isQtText(text, "QSaveFile", "Filename refers to a directory"))
        return FileErrorReason(EISDIR);
    if (isQtText(text, "QSaveFile", "Existing file %1 is not writable"))
        return FileErrorReason(EACCES);
    if (isQtText(text, "QFile", "Destination file exists"))  // QFile::rename, QFile::copy
        return FileErrorReason(EEXIST);
    return text;
}

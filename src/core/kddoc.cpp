/*
 * Reads an XML file as far as its root element and reports failure as a status. ReadKdDoc checks
 * in order for a folder, a readable size, well-formed XML, the root's name and the version, and
 * stops at the first that fails. KdDocReadErrorText turns the status into the user's message and
 * uses IoError only for Unreadable.
 */
#include "core/kddoc.h"
#include "platform/file_error.h"
#include "platform/file_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

TKdDoc ReadKdDoc(const QString &Path, double MissingVersion)
{
    TKdDoc r;
    if (QFileInfo(Path).isDir()) {
        r.Status = TKdDocStatus::Unreadable;
        r.IoError = QStringLiteral("フォルダーです。");
        return r;
    }
    // Within its bound, checked before anything is held: the document's tree takes some
    // twenty times the file's bytes.
    QByteArray bytes;
    QString why;
    switch (ReadFileWithin(Path, kMaxKdDocBytes, bytes, &why)) {
    case TOwnRead::Read: break;
    // A missing file gets its reason here and then shares the Unreadable result; a refused one
    // brings its reason in why.
    case TOwnRead::Missing: why = FileErrorReason(ENOENT); [[fallthrough]];
    case TOwnRead::Refused:
        r.Status = TKdDocStatus::Unreadable;
        r.IoError = why;
        return r;
    }
    if (!r.Doc.setContent(bytes)) {
        r.Status = TKdDocStatus::NotXml;
        return r;
    }
    const QDomElement root = r.Doc.documentElement();
    if (root.tagName() != QLatin1String("KDDOC")) {
        r.Status = TKdDocStatus::Refused;
        return r;
    }
    bool ok = false;
    // An absent attribute reads as empty text, which is no number, so ok turns false.
    double version = root.attribute(QStringLiteral("KDDOC-VERSION")).trimmed().toDouble(&ok);
    if (!ok)
        version = MissingVersion;
    // 2.0 passes and 2.1 is refused. MissingVersion goes through the same test.
    if (version > 2)
        r.Status = TKdDocStatus::Refused;
    return r;
}

QString UnsupportedVersionText()
{
    return QStringLiteral("このバージョンのファイルには対応していません。");
}

QString UnknownFormatText()
{
    return QStringLiteral("指定されたファイルの形式を認識できません。");
}

QString KdDocReadErrorText(TKdDocStatus Status, const QString &Path, const QString &IoError)
{
    const QString file = QStringLiteral("\r\n") + QDir::toNativeSeparators(Path);
    switch (Status) {
    case TKdDocStatus::Ok: return QString();
    case TKdDocStatus::Unreadable: return QStringLiteral("ファイルを開けません。") + file + QStringLiteral("\r\n") + IoError;
    case TKdDocStatus::NotXml: return UnknownFormatText() + file;
    case TKdDocStatus::Refused: return UnsupportedVersionText() + file;
    }
    return QString();
}

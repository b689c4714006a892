#include "core/kdhistoryindex.h"
#include "platform/file_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QStringList LoadSQLHistoryIndex(const QString &Path, TFileEncoding *ReadEncoding)
{
    if (ReadEncoding)
        *ReadEncoding = TFileEncoding::Ansi;
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    const TFileEncoding enc = FileEncodingOfMark(bytes).value_or(TFileEncoding::Ansi);
    if (ReadEncoding)
        *ReadEncoding = enc;
    QString text = DecodeFileText(bytes, enc);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool SaveSQLHistoryIndex(const QString &Path, const QStringList &Index, TFileEncoding Encoding)
{
    if (!MakePrivateFolder(QFileInfo(Path).absolutePath()))
        return false;
    QString text;
    for (const QString &l : Index)
        text += l + QStringLiteral("\r\n");
    return SaveFileBytes(Path, EncodeFileText(text, Encoding), TFileAccess::Private, nullptr);
}

TFileEncoding &SQLHistoryIndexEncoding()
{
    static TFileEncoding encoding = TFileEncoding::Ansi;
    return encoding;
}

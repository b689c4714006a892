// The later statements at a script file's end, and a CP932 script file's switch to UTF-8.
#include "core/script_file.h"
#include "platform/file_error.h"
#include "platform/file_write.h"
#include "platform/textcodec.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>

QString ScriptLinesText(const QStringList &Lines)
{
    qsizetype size = 0;
    for (const QString &line : Lines)
        size += line.size() + 2;
    QString text;
    text.reserve(size);
    for (const QString &line : Lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

QByteArray EncodeScriptLines(const QStringList &Lines, TFileEncoding Encoding)
{
    const QString text = ScriptLinesText(Lines);
    if (Encoding == TFileEncoding::Utf8)
        return text.toUtf8(); // no byte-order mark to add and take off again
    if (Encoding == TFileEncoding::Ansi)
        return textcodec::encode(text, textcodec::AnsiCodePage);
    QByteArray bytes = EncodeFileText(text, Encoding);
    // EncodeFileText starts with the encoding's byte-order mark; a script never carries one.
    const QByteArray empty = EncodeFileText(QString(), Encoding);
    if (!empty.isEmpty() && bytes.startsWith(empty))
        bytes.remove(0, empty.size());
    return bytes;
}

namespace {

const QString kTailStart = QStringLiteral("-- ==== 後続の文: すべての定義と行の後に実行します ====");
const QString kTailEndHead = QStringLiteral("-- ==== 後続の文ここまで (");
const QString kTailEndFoot = QStringLiteral(" バイト) ====");
// The record of the objects whose scripts the file (or the folder of an output whose rows
// stand apart) holds, after the later statements: a comment line each.
const QString kWrittenHeading = QStringLiteral("-- ---- 出力済みのオブジェクト ----");
const QString kWrittenLine = QStringLiteral("-- ");

QString StageHeading(TScriptStage Stage)
{
    QString name;
    switch (Stage) {
    case TScriptStage::Constraints: name = QStringLiteral("制約"); break;
    case TScriptStage::Indexes: name = QStringLiteral("インデックス"); break;
    case TScriptStage::ForeignKeys: name = QStringLiteral("外部キー"); break;
    case TScriptStage::Triggers: name = QStringLiteral("トリガー"); break;
    case TScriptStage::Rules: name = QStringLiteral("ルール"); break;
    case TScriptStage::Sequences: name = QStringLiteral("シーケンス"); break;
    case TScriptStage::Definition:
    case TScriptStage::Rows: return QString();
    }
    return QStringLiteral("-- ---- ") + name + QStringLiteral(" ----");
}

// The encoded form of Text as it stands inside a file of that encoding (no byte-order mark).
QByteArray Encoded(const QString &Text, TFileEncoding Encoding)
{
    QByteArray bytes = EncodeFileText(Text, Encoding);
    const QByteArray mark = EncodeFileText(QString(), Encoding);
    if (!mark.isEmpty() && bytes.startsWith(mark))
        bytes.remove(0, mark.size());
    return bytes;
}

// Reads Count bytes of File from Offset; throws naming the file when it cannot.
QByteArray ReadAt(QFile &File, qint64 Offset, qint64 Count)
{
    if (!File.seek(Offset))
        throw TkdFileError(QStringLiteral("ファイルを読み込めません: %1 (%2)").arg(File.fileName(), FileErrorReason(File)));
    const QByteArray bytes = File.read(Count);
    if (bytes.size() != Count)
        throw TkdFileError(QStringLiteral("ファイルを読み込めません: %1 (%2)").arg(File.fileName(), FileErrorReason(File)));
    return bytes;
}

} // namespace

QStringList ScriptTailBody(const TScriptHeld &Held, const QStringList &Written)
{
    QStringList body;
    for (size_t i = 0; i < Held.size(); ++i) {
        if (Held[i].isEmpty())
            continue;
        const QString heading = StageHeading(TScriptStage(i));
        if (heading.isEmpty())
            continue; // no statement is held for the definitions or the rows
        if (body.isEmpty())
            body << kTailStart;
        body << heading << Held[i];
    }
    if (!Written.isEmpty()) {
        if (body.isEmpty())
            body << kTailStart;
        body << kWrittenHeading;
        for (const QString &entry : Written)
            body << kWrittenLine + entry;
    }
    return body;
}

QString ScriptTailEnd(const QStringList &Body, TFileEncoding Encoding)
{
    return kTailEndHead + QString::number(EncodeScriptLines(Body, Encoding).size()) + kTailEndFoot;
}

bool ParseScriptTailBody(const QStringList &Body, TScriptHeld &Held, QStringList *Written)
{
    if (Body.isEmpty() || Body.first() != kTailStart)
        return false;
    TScriptHeld held;
    QStringList written;
    int stage = -1;
    bool record = false;
    for (qsizetype n = 1; n < Body.size(); ++n) {
        const QString &line = Body.at(n);
        // The record comes last, a comment line per object.
        if (record) {
            if (!line.startsWith(kWrittenLine) || line.size() == kWrittenLine.size())
                return false;
            written << line.mid(kWrittenLine.size());
            continue;
        }
        if (line == kWrittenHeading) {
            record = true;
            continue;
        }
        int heading = -1;
        for (int s = 0; s < kScriptStageCount && heading < 0; ++s)
            if (!StageHeading(TScriptStage(s)).isEmpty() && line == StageHeading(TScriptStage(s)))
                heading = s;
        if (heading >= 0) {
            // The stages stand in their order, each once.
            if (heading <= stage)
                return false;
            stage = heading;
            continue;
        }
        if (stage < 0)
            return false;
        held[size_t(stage)] << line;
    }
    if (stage < 0 && !record)
        return false;
    if (record && written.isEmpty())
        return false;
    Held = held;
    if (Written)
        *Written = written;
    return true;
}

TFileEncoding ScriptFileEncoding(const QString &Path, TFileEncoding Chosen)
{
    if (Chosen != TFileEncoding::Ansi)
        return Chosen;
    QFile in(Path);
    if (!in.open(QIODevice::ReadOnly))
        return Chosen;
    return FileEncodingOfMark(in.read(3)) == TFileEncoding::Utf8 ? TFileEncoding::Utf8 : Chosen;
}

namespace {

// Where the later statements a script file ends with begin (the file's bytes from there to
// its end are their frame), their statements and record read into Held and Written; -1 when
// the file does not end with them as the program writes them. Throws TkdFileError when the
// file cannot be read.
qint64 FindScriptTail(const QString &path, TFileEncoding Chosen, TScriptHeld &Held, QStringList *Written)
{
    const TFileEncoding encoding = ScriptFileEncoding(path, Chosen);
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw TkdFileError(QStringLiteral("ファイルを読み込めません: %1 (%2)").arg(path, FileErrorReason(in)));
    const qint64 size = in.size();
    const QByteArray lineEnd = Encoded(QStringLiteral("\r\n"), encoding);
    const QByteArray endHead = lineEnd + Encoded(kTailEndHead, encoding);
    // The closing line is short: it stands within the file's last bytes (an even count, so
    // that a UTF-16 file is read from the start of a code unit).
    const qint64 window = qMin<qint64>(size, 512) & ~qint64(1);
    const qint64 from = size - window;
    const QByteArray last = ReadAt(in, from, window);
    const qsizetype at = last.lastIndexOf(endHead);
    const bool wide = encoding == TFileEncoding::Utf16LE || encoding == TFileEncoding::Utf16BE;
    if (at < 0 || (wide && (from + at) % 2 != 0))
        return -1;
    const qint64 endStart = from + at + lineEnd.size();
    const QString endLine = DecodeFileText(last.mid(at + lineEnd.size()), encoding);
    static const QRegularExpression endForm(QStringLiteral("^%1(\\d{1,15})%2\\r\\n$")
                                                .arg(QRegularExpression::escape(kTailEndHead), QRegularExpression::escape(kTailEndFoot)));
    const QRegularExpressionMatch m = endForm.match(endLine);
    if (!m.hasMatch() || Encoded(endLine, encoding) != last.mid(at + lineEnd.size()))
        return -1;
    const qint64 count = m.captured(1).toLongLong();
    const qint64 start = endStart - count;
    if (count <= 0 || start < 0)
        return -1;
    // The later statements are held to be written again after the run's own: within a bound,
    // checked before they are read.
    if (count > kMaxScriptTailBytes)
        throw TkdFileError(QStringLiteral("ファイル %1 の末尾にある後続の文は %2 バイトあり、読み込める大きさ (%3 バイト) を超えるため、続けて書けません。")
                               .arg(path)
                               .arg(count)
                               .arg(kMaxScriptTailBytes));
    const QByteArray bytes = ReadAt(in, start, count);
    // The statements stand on lines of their own: the body starts a line, or the file's text
    // (after the byte-order mark of a CP932 file that turned UTF-8: an index's own file, or the
    // file of the later statements, holds nothing else).
    const QByteArray mark = EncodeFileText(QString(), encoding);
    const qint64 textStart = !mark.isEmpty() && ReadAt(in, 0, qMin<qint64>(size, mark.size())) == mark ? mark.size() : 0;
    if (start != textStart
        && (start - lineEnd.size() < textStart || ReadAt(in, start - lineEnd.size(), lineEnd.size()) != lineEnd))
        return -1;
    QString text = DecodeFileText(bytes, encoding);
    if (!text.endsWith(QStringLiteral("\r\n")))
        return -1;
    text.chop(2);
    const QStringList body = text.split(QStringLiteral("\r\n"));
    // Only a body that is what the program writes, byte for byte.
    if (EncodeScriptLines(body, encoding) != bytes || !ParseScriptTailBody(body, Held, Written))
        return -1;
    return start;
}

} // namespace

bool TakeScriptTail(TAppendFile &File, TFileEncoding Chosen, TScriptHeld &Held, QStringList *Written)
{
    const QString path = File.fileName();
    const qint64 start = FindScriptTail(path, Chosen, Held, Written);
    if (start < 0)
        return false;
    if (!File.resize(start))
        throw TkdFileError(QStringLiteral("ファイルを書き込めません: %1 (%2)").arg(path, FileErrorReason(File)));
    return true;
}

QStringList ScriptFileRecord(const QString &Path, TFileEncoding Chosen)
{
    if (!QFileInfo(Path).isFile())
        return {};
    TScriptHeld held;
    QStringList written;
    return FindScriptTail(Path, Chosen, held, &written) >= 0 ? written : QStringList();
}

void SwitchScriptFileToUtf8(TAppendFile &File)
{
    const QString path = File.fileName();
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw TkdFileError(QStringLiteral("ファイルを読み込めません: %1 (%2)").arg(path, FileErrorReason(in)));
    QTemporaryFile converted(QFileInfo(path).absolutePath() + QStringLiteral("/.utf8-XXXXXX"));
    if (!converted.open())
        throw TkdFileError(QStringLiteral("ファイルを作成できません: %1 (%2)").arg(converted.fileTemplate(), FileErrorReason(converted)));
    auto put = [&](const QByteArray &bytes) {
        if (converted.write(bytes) != bytes.size())
            throw TkdFileError(QStringLiteral("ファイルを書き込めません: %1 (%2)").arg(converted.fileName(), FileErrorReason(converted)));
    };
    put(EncodeFileText(QString(), TFileEncoding::Utf8));
    // A block at a time, each cut after a line feed (no byte of a CP932 character is one), so
    // that no character is split and a large file never stands in memory whole.
    QByteArray pending;
    constexpr qint64 kBlock = 1 << 20;
    for (bool end = false; !end;) {
        const QByteArray block = in.read(kBlock);
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            throw TkdFileError(QStringLiteral("ファイルを読み込めません: %1 (%2)").arg(path, FileErrorReason(in)));
        end = in.atEnd() || block.isEmpty();
        pending += block;
        const qsizetype cut = end ? pending.size() : pending.lastIndexOf('\n') + 1;
        if (cut <= 0)
            continue;
        bool ok = true;
        const QString text = textcodec::decode(pending.left(cut), textcodec::AnsiCodePage, &ok);
        if (!ok)
            throw TkdFileError(QStringLiteral("ファイルの内容が Shift_JIS ではないため、UTF-8 に切り替えられません: %1").arg(path));
        put(text.toUtf8());
        pending.remove(0, cut);
    }
    if (!converted.flush() || !converted.seek(0))
        throw TkdFileError(QStringLiteral("ファイルを読み込めません: %1 (%2)").arg(converted.fileName(), FileErrorReason(converted)));
    if (!File.resize(0))
        throw TkdFileError(QStringLiteral("ファイルを書き込めません: %1 (%2)").arg(path, FileErrorReason(File)));
    while (!converted.atEnd()) {
        const QByteArray block = converted.read(kBlock);
        if (block.isEmpty() && converted.error() != QFileDevice::NoError)
            throw TkdFileError(QStringLiteral("ファイルを読み込めません: %1 (%2)").arg(converted.fileName(), FileErrorReason(converted)));
        if (File.write(block) != block.size())
            throw TkdFileError(QStringLiteral("ファイルを書き込めません: %1 (%2)").arg(path, FileErrorReason(File)));
    }
}

QString CharactersWithoutAnsiForm(const QString &Text)
{
    QString lacking;
    QSet<char32_t> seen;
    for (const char32_t c : Text.toUcs4()) {
        if (c < 0x80 || seen.contains(c))
            continue;
        const QString one = QString::fromUcs4(&c, 1);
        bool ok = true;
        textcodec::encode(one, textcodec::AnsiCodePage, &ok);
        if (!ok) {
            seen.insert(c);
            lacking += one;
        }
    }
    return lacking;
}

/*
 * Loads and saves a list of history entry names, one per line. Loading passes each line through
 * the entry-name pattern, so a damaged file yields a shorter list and a note, not foreign names.
 * The encoding found goes back to the caller, who passes it to the save; SQLHistoryIndexEncoding
 * holds one between the two, but neither function touches it.
 */
#include "core/kdhistoryindex.h"
#include "platform/file_write.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

bool IsSQLHistoryEntryName(const QString &Name)
{
    // \A and \z bind the whole string, where $ would also accept a trailing line feed. At most
    // nine digits keep the number within an int: sqllog10.sql passes, SQLLOG0.SQL and SQLLOG01.SQL
    // do not.
    static const QRegularExpression entry(QStringLiteral("\\ASQLLOG[1-9][0-9]{0,8}\\.SQL\\z"),
                                          QRegularExpression::CaseInsensitiveOption);
    return entry.match(Name).hasMatch();
}

QStringList LoadSQLHistoryIndex(const QString &Path, TFileEncoding *ReadEncoding, QString *Damage)
{
    if (ReadEncoding)
        *ReadEncoding = TFileEncoding::Ansi;
    if (Damage)
        Damage->clear();
    QByteArray bytes;
    QString refused;
    bool beyond = false;
    switch (ReadOwnFile(Path, SQLHistoryIndexLimit, bytes, &refused, &beyond)) {
    case TOwnRead::Missing:
        return {};
    case TOwnRead::Refused:
        if (Damage)
            *Damage = QStringLiteral("SQL履歴の一覧を読み込めません。\r\n%1").arg(refused);
        return {};
    case TOwnRead::Read:
        break;
    }
    const TFileEncoding enc = FileEncodingOfMark(bytes).value_or(TFileEncoding::Ansi);
    if (ReadEncoding)
        *ReadEncoding = enc;
    QString text = DecodeFileText(bytes, enc);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    // The line end after the last entry leaves an empty string in the split; kept, it would count
    // as dropped and a sound index would be reported as damaged.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Only the lines naming entries of the history are kept, each once: any other line (a
    // file damaged, or not an index at all) would name no file, or a file of someone else.
    QStringList index;
    QSet<QString> seen;
    int dropped = 0;
    for (const QString &line : std::as_const(lines)) {
        // Names differing only in letter case are one entry: the first spelling stays, and a
        // repeat counts as dropped.
        if (IsSQLHistoryEntryName(line) && !seen.contains(line.toUpper())) {
            seen.insert(line.toUpper());
            index << line;
        } else {
            ++dropped;
        }
    }
    if (Damage && (beyond || dropped > 0)) {
        QString note = QStringLiteral("SQL履歴の一覧 %1 は壊れています。").arg(QDir::toNativeSeparators(Path));
        if (beyond)
            note += QStringLiteral("\r\n一覧として読める大きさ (%1 バイト) を超えているため、先頭の %1 バイトだけを読みました。")
                        .arg(SQLHistoryIndexLimit);
        if (dropped > 0)
            note += QStringLiteral("\r\n履歴のファイル名でない %1 行を読み飛ばしました。").arg(dropped);
        note += QStringLiteral("\r\n一覧に載っていない履歴のファイルは上書きしません。");
        *Damage = note;
    }
    return index;
}

bool SaveSQLHistoryIndex(const QString &Path, const QStringList &Index, TFileEncoding Encoding, QString *Reason)
{
    if (!MakePrivateFolder(QFileInfo(Path).absolutePath(), Reason))
        return false;
    QString text;
    for (const QString &l : Index)
        text += l + QStringLiteral("\r\n");
    return SaveOwnFile(Path, EncodeFileText(text, Encoding), Reason);
}

TFileEncoding &SQLHistoryIndexEncoding()
{
    // One value for the whole program, handed out by reference so that callers assign through it.
    static TFileEncoding encoding = TFileEncoding::Ansi;
    return encoding;
}

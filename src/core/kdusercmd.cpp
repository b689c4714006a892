/*
 * Keeps user commands as small XML documents, one per file with the cmd extension in a folder
 * under the application data folder. Paths come from a directory search that ignores the case of
 * the name when no exact match exists, and reading goes through one routine that turns a document
 * into a command plus a status and a problem text. Callers of that routine differ in how they take
 * a failure: one throws, one falls back to zeros, and the listing keeps the entry with its
 * problem. Ordering is a separate step, since the listing returns files unsorted.
 */
#include "core/kdusercmd.h"
#include "platform/file_write.h"
#include "platform/file_error.h"

#include "core/kddoc.h"
#include "core/kdsub_service.h"
#include "core/kdsub_sql.h"
#include "core/kdsub_start.h"

#include <QCollator>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

const QString kExtension = QStringLiteral("cmd");

// Only the part after the last dot counts, in any case, so "a.b.CMD" is a command file whose name
// is "a.b".
bool HasCommandExtension(const QFileInfo &fi)
{
    return fi.suffix().compare(kExtension, Qt::CaseInsensitive) == 0;
}

// "1", "-1", any other non-zero number, or "true" in any case.
bool FlagValue(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const int n = t.toInt(&ok);
    if (ok)
        return n != 0;
    // Text that does not convert to an int, including a missing attribute's empty text, is off
    // unless it spells true.
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Text that is no int gives 0, so a missing SEQ or SHORTCUT attribute reads as 0.
int IntValue(const QString &text)
{
    return text.trimmed().toInt();
}

} // namespace

// The trailing slash matters: UserCommandPath appends the file name directly to this text.
QString UserCommandFolder()
{
    return AppDataFolder() + QStringLiteral("USERCMD/");
}

// Finds the file that holds the command, or builds the path a new one would get. An exact match
// wins wherever it comes in the listing; otherwise the first match in name order that differs only
// in case is taken. With "Abc.cmd" on disk, the name "abc" gives the path of "Abc.cmd" rather than
// a second file.
QString UserCommandPath(const QString &Name)
{
    const QString folder = UserCommandFolder();
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    QString caseless;
    for (const QFileInfo &fi : files) {
        if (!HasCommandExtension(fi))
            continue;
        const QString base = fi.completeBaseName();
        if (base == Name)
            return fi.absoluteFilePath();
        if (caseless.isEmpty() && base.compare(Name, Qt::CaseInsensitive) == 0)
            caseless = fi.absoluteFilePath();
    }
    if (!caseless.isEmpty())
        return caseless;
    return folder + Name + QLatin1Char('.') + kExtension;
}

bool IsValidCommandName(const QString &Name)
{
    // On Unix a leading dot hides a file, and the listings here do not ask QDir for hidden files,
    // so such a command could be written but not found again.
    if (Name.isEmpty() || Name == QLatin1String(".") || Name == QLatin1String("..") || Name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : Name)
        if (c == u'/' || c == u'\\' || c.unicode() == 0)
            return false;
    // The limit is in UTF-8 bytes and includes the four of the extension, leaving 251 for the
    // name: 83 kana of three bytes each make 249 + 4 = 253 and pass, 84 make 256 and do not.
    return (Name + QStringLiteral(".cmd")).toUtf8().size() <= 255;
}

QString InvalidCommandNameText()
{
    return QStringLiteral("コマンド名に使用できない文字が含まれています。");
}


// Reports failure through Status and Problem instead of throwing. MissingVersion is handed on to
// ReadKdDoc, so each caller chooses how strict the read is.
TUserCommandRead ReadUserCommandFile(const QString &Path, double MissingVersion)
{
    TUserCommandRead r;
    const TKdDoc doc = ReadKdDoc(Path, MissingVersion);
    r.Problem = KdDocReadErrorText(doc.Status, Path, doc.IoError);
    switch (doc.Status) {
    case TKdDocStatus::Ok: break;
    case TKdDocStatus::Unreadable:
        r.Status = TUserCommandStatus::Unreadable;
        r.IoError = doc.IoError;
        return r;
    case TKdDocStatus::NotXml: r.Status = TUserCommandStatus::NotXml; return r;
    case TKdDocStatus::Refused: r.Status = TUserCommandStatus::Refused; return r;
    }
    const QDomElement root = doc.Root();
    const QDomElement e = root.firstChildElement(QStringLiteral("USERCMD"));
    // A readable document without a USERCMD element returns here with Command as constructed.
    if (e.isNull())
        return r;
    TUserCommand &c = r.Command;
    c.Seq = IntValue(e.attribute(QStringLiteral("SEQ")));
    c.Name = e.attribute(QStringLiteral("NAME"));
    c.Shortcut = IntValue(e.attribute(QStringLiteral("SHORTCUT")));
    c.Dialog = FlagValue(e.attribute(QStringLiteral("DIALOG")));
    c.SQLWindow = FlagValue(e.attribute(QStringLiteral("SQLWINDOW")));
    c.Error = FlagValue(e.attribute(QStringLiteral("ERROR")));
    c.SQL = e.attribute(QStringLiteral("SQL"));
    return r;
}

// The strict read: any status but Ok becomes a TkdFileError carrying the problem text, so a caller
// never gets a half-filled command.
TUserCommand GetCommandValue(const QString &Path)
{
    TUserCommandRead r = ReadUserCommandFile(Path, kMissingVersionRefused);
    if (r.Status != TUserCommandStatus::Ok)
        throw TkdFileError(r.Problem);
    return r.Command;
}

// The lenient read of the two numbers: a file that cannot be read gives 0 for both and no message.
// Both pointers are written unconditionally and must not be null.
void ReadCommandFile(const QString &Path, int *Seq, int *Shortcut)
{
    const TUserCommandRead r = ReadUserCommandFile(Path, kMissingVersionAccepted);
    const bool ok = r.Status == TUserCommandStatus::Ok;
    *Seq = ok ? r.Command.Seq : 0;
    *Shortcut = ok ? r.Command.Shortcut : 0;
}

// Creates the folder if needed, builds the whole document in memory, then saves it in one call.
// Failure of the folder or of the save throws TkdFileError.
void WriteUserCommandFile(const QString &Path, const TUserCommand &Command)
{
    const QString folder = QFileInfo(Path).absolutePath();
    if (!MakePrivateFolder(folder))
        throw TkdFileError(QStringLiteral("フォルダーを作成できません。\r\n") + QDir::toNativeSeparators(folder));
    // Every line of the text ends with CR LF, the last one too. A line break inside a literal,
    // a quoted name or a body is part of the command's value and keeps its bytes.
    QString text;
    if (!Command.SQL.isEmpty()) {
        QStringList lines = SqlTextLines(Command.SQL);
        // Without this, the empty piece after a final line end would gain its own CR LF, and the
        // text would grow by one line at each read and save. The size check keeps a text that is a
        // single empty line.
        if (lines.size() > 1 && lines.last().isEmpty())
            lines.removeLast(); // the line end after the last line
        for (const QString &line : std::as_const(lines))
            text += line + QStringLiteral("\r\n");
    }
    // The stream writer keeps the attributes in the order written and writes CR, LF and TAB
    // inside them as character references, so the text's line breaks survive a read.
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    // Formatting adds white space between elements only; all values are attributes, so none is
    // changed by it.
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("KDDOC"));
    w.writeAttribute(QStringLiteral("KDDOC-VERSION"), QStringLiteral("2"));
    w.writeStartElement(QStringLiteral("USERCMD"));
    // Writes the "1" and "0" that FlagValue reads back.
    auto flag = [](bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); };
    w.writeAttribute(QStringLiteral("SEQ"), QString::number(Command.Seq));
    w.writeAttribute(QStringLiteral("NAME"), Command.Name);
    w.writeAttribute(QStringLiteral("SHORTCUT"), QString::number(Command.Shortcut));
    w.writeAttribute(QStringLiteral("DIALOG"), flag(Command.Dialog));
    w.writeAttribute(QStringLiteral("SQLWINDOW"), flag(Command.SQLWindow));
    w.writeAttribute(QStringLiteral("ERROR"), flag(Command.Error));
    w.writeAttribute(QStringLiteral("SQL"), text);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();

    QString reason;
    if (!SaveFileBytes(Path, bytes, TFileAccess::Private, &reason))
        throw TkdFileError(QStringLiteral("ファイルに書き込めません。\r\n") + QDir::toNativeSeparators(Path) + QStringLiteral("\r\n")
                           + reason);
}

// A file that fails to read stays in the list with number and shortcut 0 and its problem text, so
// the caller can still show it. The entry's name comes from the file name, not from the NAME
// attribute.
QList<TCommandEntry> ListUserCommands(double MissingVersion)
{
    QList<TCommandEntry> entries;
    const QFileInfoList files = QDir(UserCommandFolder()).entryInfoList(QDir::Files, QDir::NoSort);
    for (const QFileInfo &fi : files) {
        if (!HasCommandExtension(fi))
            continue;
        const TUserCommandRead r = ReadUserCommandFile(fi.absoluteFilePath(), MissingVersion);
        const bool ok = r.Status == TUserCommandStatus::Ok;
        entries.append({fi.completeBaseName(), ok ? r.Command.Seq : 0, ok ? r.Command.Shortcut : 0, r.Problem});
    }
    return entries;
}

// Sorts by name first, then by Seq, on its own copy of the list. The exchange pass swaps distant
// entries, so ties can turn round: A, B, C numbered 2, 2, 1 become C, B, A, because C changes
// places with A. Replacing it with a stable sort would change the order users see for equal
// numbers.
QList<TCommandEntry> OrderCommandEntries(QList<TCommandEntry> Entries)
{
    // A collator loads the locale's collation tables (ICU) on first use, several megabytes
    // read at every start-up; a list of no or one command has nothing to compare.
    if (Entries.size() > 1) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(Entries.begin(), Entries.end(), [&](const TCommandEntry &a, const TCommandEntry &b) {
            return collator.compare(a.Name, b.Name) < 0;
        });
    }
    // The exchange sort by number: equal numbers need not keep their name order.
    for (qsizetype i = 0; i + 1 < Entries.size(); ++i)
        for (qsizetype j = i + 1; j < Entries.size(); ++j)
            if (Entries[j].Seq < Entries[i].Seq)
                std::swap(Entries[i], Entries[j]);
    return Entries;
}

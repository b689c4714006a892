// Small services: file encoding, WHERE history, client programs, client folder.
#include "core/kdsub_service.h"
#include "platform/file_write.h"
#include "platform/file_error.h"
#include "core/kdreg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"
#include "platform/childoutput.h"
#include "platform/textcodec.h"
#include "core/kdsub_start.h"
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

// ---- file encoding -------------------------------------------------------------------------

TFileEncoding GetFileEncoding(int OptionValue)
{
    // Only the low byte counts, so an option value of 0x0102 selects 2, UTF-8. Values without a
    // case of their own, 0 included, mean the system code page.
    switch (OptionValue & 0xFF) {
    case 1: return TFileEncoding::Utf7;
    case 2: return TFileEncoding::Utf8;
    case 3: return TFileEncoding::Utf16LE;
    case 4: return TFileEncoding::Utf16BE;
    default: return TFileEncoding::Ansi;
    }
}

TFileEncoding GetFileEncoding()
{
    return GetFileEncoding(TkdOption::Global().Encoding);
}

namespace {

// The lengths are given because the bytes are data, not text. UTF-7 and the system code page have
// no mark and yield an empty array; since startsWith() is true for an empty array, callers either
// pass an encoding that has a mark or test for emptiness first.
QByteArray bomOf(TFileEncoding e)
{
    switch (e) {
    case TFileEncoding::Utf8: return QByteArray("\xEF\xBB\xBF", 3);
    case TFileEncoding::Utf16LE: return QByteArray("\xFF\xFE", 2);
    case TFileEncoding::Utf16BE: return QByteArray("\xFE\xFF", 2);
    default: return QByteArray();
    }
}

} // namespace

// Puts the mark in front without being asked, unlike WriteTextFile, where the caller decides. For
// Ansi the result may come back as marked UTF-8, which DecodeFileText recognises, so the two must
// be changed together.
QByteArray EncodeFileText(const QString &Text, TFileEncoding Encoding)
{
    QByteArray out = bomOf(Encoding);
    switch (Encoding) {
    case TFileEncoding::Utf8: out += Text.toUtf8(); break;
    case TFileEncoding::Utf16LE: out += textcodec::encode(Text, "UTF-16LE"); break;
    case TFileEncoding::Utf16BE: out += textcodec::encode(Text, "UTF-16BE"); break;
    case TFileEncoding::Utf7: out += textcodec::encode(Text, "UTF-7"); break;
    case TFileEncoding::Ansi: return EncodeAnsiFileText(Text);
    }
    return out;
}

QString DecodeFileText(const QByteArray &Bytes, TFileEncoding Encoding, bool *Ok)
{
    // A file of the system code page that holds a character CP932 lacks is UTF-8 with its mark.
    if (Encoding == TFileEncoding::Ansi && Bytes.startsWith(bomOf(TFileEncoding::Utf8)))
        Encoding = TFileEncoding::Utf8;
    // The mark is cut off only when it belongs to the encoding in use. Left in place, it would
    // become an invisible first character and, in an ini file, hide the first section header from
    // the parser.
    const QByteArray bom = bomOf(Encoding);
    const QByteArray body = !bom.isEmpty() && Bytes.startsWith(bom) ? Bytes.mid(bom.size()) : Bytes;
    return textcodec::decode(body, FileEncodingIconvName(Encoding), Ok);
}

QByteArray EncodeAnsiFileText(const QString &Text)
{
    // CP932 only where every character reads back as itself (the encoder refuses a look-alike).
    bool ok = true;
    // All or nothing: one character that does not fit sends the whole text to UTF-8. The call
    // below passes Utf8 rather than Ansi, so the two functions cannot call each other endlessly.
    const QByteArray ansi = textcodec::encode(Text, textcodec::AnsiCodePage, &ok);
    if (ok)
        return ansi;
    return EncodeFileText(Text, TFileEncoding::Utf8);
}

QString DecodeAnsiFileText(const QByteArray &Bytes)
{
    return DecodeFileText(Bytes, TFileEncoding::Ansi);
}

std::optional<TFileEncoding> FileEncodingOfMark(const QByteArray &Bytes)
{
    // No mark is the beginning of another one, so the order of the tries does not affect the
    // answer.
    for (TFileEncoding e : {TFileEncoding::Utf8, TFileEncoding::Utf16LE, TFileEncoding::Utf16BE})
        if (Bytes.startsWith(bomOf(e)))
            return e;
    return std::nullopt;
}

const char *FileEncodingIconvName(TFileEncoding e)
{
    switch (e) {
    case TFileEncoding::Utf8: return "UTF-8";
    case TFileEncoding::Utf16LE: return "UTF-16LE";
    case TFileEncoding::Utf16BE: return "UTF-16BE";
    case TFileEncoding::Utf7: return "UTF-7";
    case TFileEncoding::Ansi: break;
    }
    return textcodec::AnsiCodePage;
}

QString FileEncodingTitle(TFileEncoding e)
{
    switch (e) {
    case TFileEncoding::Utf8: return QStringLiteral("UTF-8");
    case TFileEncoding::Utf16LE: return QStringLiteral("UTF-16 LE");
    case TFileEncoding::Utf16BE: return QStringLiteral("UTF-16 BE");
    case TFileEncoding::Utf7: return QStringLiteral("UTF-7");
    case TFileEncoding::Ansi: break;
    }
    return QStringLiteral("Shift_JIS");
}

// Reads a whole file as text or throws TkdFileError with a message for the user; no partial or
// damaged text is returned. MaxBytes counts bytes on disk, before decoding, and the messages show
// it in whole megabytes.
QString ReadTextFile(const QString &Path, TFileEncoding Encoding, qint64 MaxBytes)
{
    const QFileInfo info(Path);
    if (info.isDir())
        throw TkdFileError(QStringLiteral("フォルダは開けません: %1").arg(Path));
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        throw TkdFileError(QStringLiteral("ファイルを読み込めません: %1 (%2)").arg(Path, FileErrorReason(f)));
    // An early refusal that spares reading a huge file. It is not enough alone, because the file
    // can grow after this check.
    if (f.size() > MaxBytes)
        throw TkdFileError(QStringLiteral("ファイルが大きすぎるため開けません (%2 MB まで): %1")
                               .arg(Path)
                               .arg(MaxBytes / (1024 * 1024)));
    // One byte more than allowed is requested, so that excess shows: with a limit of 16, a longer
    // file gives 17 bytes and fails the size test below, while one of exactly 16 passes.
    const QByteArray bytes = f.read(MaxBytes + 1);
    if (f.error() != QFileDevice::NoError)
        throw TkdFileError(QStringLiteral("ファイルを読み込めません: %1 (%2)").arg(Path, FileErrorReason(f)));
    if (bytes.size() > MaxBytes)
        throw TkdFileError(QStringLiteral("ファイルが大きすぎるため開けません (%2 MB まで): %1")
                               .arg(Path)
                               .arg(MaxBytes / (1024 * 1024)));
    // A byte-order mark wins over the chosen encoding.
    const TFileEncoding enc = FileEncodingOfMark(bytes).value_or(Encoding);
    bool ok = true;
    const QString text = DecodeFileText(bytes, enc, &ok);
    if (!ok)
        throw TkdFileError(QStringLiteral("ファイルの内容が文字コード %2 の文字として読めません: %1").arg(Path, FileEncodingTitle(enc)));
    return text;
}

// Saves in exactly the encoding asked for. A character it cannot hold is an error here, without
// the change to UTF-8 that EncodeAnsiFileText makes. The text is encoded before the file is
// opened, so such an error leaves an existing file untouched. Mark has no effect for UTF-7 and the
// system code page, which have none.
void WriteTextFile(const QString &Path, const QString &Text, TFileEncoding Encoding, bool Mark)
{
    bool ok = true;
    QByteArray bytes = Mark ? bomOf(Encoding) : QByteArray();
    if (Encoding == TFileEncoding::Utf8)
        bytes += Text.toUtf8();
    else
        bytes += textcodec::encode(Text, FileEncodingIconvName(Encoding), &ok);
    if (!ok)
        throw TkdFileError(QStringLiteral("文字コード %2 では保存できない文字があるため、保存しませんでした: %1")
                               .arg(Path, FileEncodingTitle(Encoding)));
    TSaveFile f(Path);
    if (!f.open(QIODevice::WriteOnly))
        throw TkdFileError(QStringLiteral("ファイルを作成できません: %1 (%2)").arg(Path, FileErrorReason(f)));
    // The write counts as done only when all bytes were taken and commit() succeeded.
    if (f.write(bytes) != bytes.size() || !f.commit())
        throw TkdFileError(QStringLiteral("ファイルを書き込めません: %1 (%2)").arg(Path, FileErrorReason(f)));
}

// ---- WHERE history -------------------------------------------------------------------------

namespace {

const QString WhereSection = QStringLiteral("WHERE");
// Bounds both loading and saving, for the WHERE history and the find history alike.
constexpr int MaxWhereEntries = 20;

// Keys have two digits with a leading zero: 0 gives "00", 19 gives "19". Load and save must build
// them the same way, or old entries are no longer found.
QString whereKey(int i)
{
    return QStringLiteral("%1").arg(i, 2, 10, QChar(u'0'));
}

// An ini file held in memory: sections in file order, each with its lines as written, so
// that sections and lines this code does not touch are written back unchanged.
class IniText {
public:
    explicit IniText(const QString &text)
    {
        // The nameless section must exist before the first line is read: FSections.back() below
        // relies on the list not being empty, and find() and text() treat index 0 specially.
        FSections.append({QString(), {}});
        QStringList lines = text.split(u'\n');
        // Text that ends in a line break splits into one empty piece too many: "a\r\nb\r\n" gives
        // "a\r", "b\r" and "". Without dropping it, each load and save would add a blank line at
        // the end. Empty text ends up with no lines at all.
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        for (QString line : lines) {
            if (line.endsWith(u'\r'))
                line.chop(1);
            const QString t = line.trimmed();
            if (t.startsWith(u'[') && t.endsWith(u']')) {
                // Of a header only the trimmed name is kept, so "[ WHERE ]" is found as "WHERE"
                // and written back as "[WHERE]".
                FSections.append({t.mid(1, t.size() - 2).trimmed(), {}});
                continue;
            }
            FSections.back().lines << line;
        }
    }

    // Keys match without regard to case or surrounding blanks, and the first match wins. The line
    // is cut at its first '=', so "00=A = 1" gives "A = 1" with its blanks kept. A missing section
    // or key and an empty value all give an empty string.
    QString value(const QString &section, const QString &key) const
    {
        const Section *s = find(section);
        if (!s)
            return QString();
        for (const QString &line : s->lines) {
            const qsizetype eq = line.indexOf(u'=');
            // A position of 0 would mean an empty key; such lines, and those without '=', are not
            // entries.
            if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
                return line.mid(eq + 1);
        }
        return QString();
    }

    void setValue(const QString &section, const QString &key, const QString &value)
    {
        Section *s = find(section);
        if (!s) {
            FSections.append({section, {}});
            // The pointer is taken after the append, which may move the sections in memory.
            s = &FSections.back();
        }
        const QString line = key + u'=' + value;
        for (QString &l : s->lines) {
            const qsizetype eq = l.indexOf(u'=');
            if (eq > 0 && l.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
                l = line;
                return;
            }
        }
        // New keys go after the last key of the section, before trailing blank lines.
        qsizetype at = s->lines.size();
        // With the lines "00=a", "", "" the position goes from 3 down to 1, and the new key lands
        // right under "00=a". In a section that is empty or all blank it reaches 0.
        while (at > 0 && s->lines.at(at - 1).trimmed().isEmpty())
            --at;
        s->lines.insert(at, line);
    }

    void removeKey(const QString &section, const QString &key)
    {
        Section *s = find(section);
        if (!s)
            return;
        // Removes all lines with this key, whereas setValue() replaces the first one. A duplicate
        // left behind would show up again at the next load.
        s->lines.removeIf([&](const QString &l) {
            const qsizetype eq = l.indexOf(u'=');
            return eq > 0 && l.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0;
        });
    }

    // The lines of a section (none when it is missing).
    QStringList lines(const QString &section) const
    {
        const Section *s = find(section);
        return s ? s->lines : QStringList();
    }
    void setLines(const QString &section, const QStringList &lines)
    {
        Section *s = find(section);
        if (!s) {
            FSections.append({section, {}});
            s = &FSections.back();
        }
        // Replaces the section's whole content, blank lines and comments included. A section
        // missing before is created even for an empty list, and then consists of its header alone.
        s->lines = lines;
    }

    QString text() const
    {
        QString out;
        // Section 0 has no header to write. Line ends come out as CR LF whatever the file had,
        // since the constructor took them off.
        for (qsizetype i = 0; i < FSections.size(); ++i) {
            const Section &s = FSections.at(i);
            if (i > 0)
                out += u'[' + s.name + QStringLiteral("]\r\n");
            for (const QString &l : s.lines)
                out += l + QStringLiteral("\r\n");
        }
        return out;
    }

private:
    struct Section { QString name; QStringList lines; };
    const Section *find(const QString &name) const
    {
        // Starts at 1, so the lines before the first header cannot be reached by name, not even by
        // an empty one. Of two sections with the same name the first is used.
        for (qsizetype i = 1; i < FSections.size(); ++i)
            if (FSections.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
                return &FSections.at(i);
        return nullptr;
    }
    Section *find(const QString &name)
    {
        // Uses the search above; the cast merely takes off the const that as_const() put on this
        // non-const object.
        return const_cast<Section *>(std::as_const(*this).find(name));
    }
    QList<Section> FSections; // the first holds the lines before any section header
};

// The work folder of the per-table files; a folder it makes is private to the user.
void makeFolder(const QString &folder)
{
    // An empty name stands for the current folder, and an existing folder keeps its permissions:
    // MakePrivateFolder is called just for one that is missing.
    if (folder.isEmpty() || QDir(folder).exists())
        return;
    if (!MakePrivateFolder(folder))
        throw TkdFileError(QStringLiteral("フォルダを作成できません: %1").arg(folder));
}

// The per-table files lie in the work folder, which may be a shared one: each is read only
// when it is a plain file of the user's, without following a link, and within a bound far
// above what twenty conditions and a table's column widths take.
constexpr qint64 kTableIniLimit = qint64(16) << 20;

// A missing file counts as an empty one, so the first save can start from nothing. A refused file
// throws instead: taken as empty, it would lose its other sections at the next save.
IniText readIni(const QString &path, TFileEncoding encoding)
{
    QByteArray bytes;
    QString reason;
    switch (ReadOwnFile(path, kTableIniLimit, bytes, &reason)) {
    case TOwnRead::Missing:
        return IniText(QString());
    case TOwnRead::Refused:
        throw TkdFileError(QStringLiteral("ファイルを読み込めません: %1").arg(reason));
    case TOwnRead::Read:
        break;
    }
    return IniText(DecodeFileText(bytes, encoding));
}

// Replaces the file as a whole, so a failed write leaves the old file. The per-table files
// (WHERE history, column widths) hold conditions typed with their values: private, written
// as new files of the user's, never through a link or over another user's file.
void writeIni(const QString &path, const IniText &ini, TFileEncoding encoding)
{
    QString reason;
    if (!SaveOwnFile(path, EncodeFileText(ini.text(), encoding), &reason))
        throw TkdFileError(QStringLiteral("ファイルを書き込めません: %1").arg(reason));
}

} // namespace

namespace {

// An empty folder leaves the name relative to the current folder; a '/' in front of it would point
// to the root.
QString InFolder(const QString &Folder, const QString &FileName)
{
    QString folder = Folder;
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder + FileName;
}

// Collects entries by number from 00 to 19, not in the order of their lines. Gaps and empty values
// are skipped, so a file with 00 and 02 gives two items. Creates the folder when it is missing,
// even though this only reads.
QStringList LoadHistoryFile(const QString &Folder, const QString &Path, TFileEncoding Encoding)
{
    QStringList items;
    makeFolder(Folder);
    const IniText ini = readIni(Path, Encoding);
    for (int i = 0; i < MaxWhereEntries; ++i) {
        const QString v = ini.value(WhereSection, whereKey(i));
        if (!v.isEmpty())
            items << v;
    }
    return items;
}

void SaveHistoryFile(const QString &Folder, const QString &path, const QStringList &Items, TFileEncoding Encoding)
{
    makeFolder(Folder);
    // The file is read again before it is changed, because it may hold other sections, such as
    // those from SaveIniSection, that must survive.
    IniText ini = readIni(path, Encoding);
    // The first items win: of 25 the first 20 are stored. With 2 items, 00 and 01 are set and the
    // keys 02 to 19 are removed below.
    const int count = int(std::min<qsizetype>(Items.size(), MaxWhereEntries));
    for (int i = 0; i < count; ++i)
        ini.setValue(WhereSection, whereKey(i), Items.at(i));
    // Entries beyond the new list would come back at the next load: they go.
    for (int i = count; i < MaxWhereEntries; ++i)
        ini.removeKey(WhereSection, whereKey(i));
    writeIni(path, ini, Encoding);
}

} // namespace

QString WhereHistoryFile(const QString &Folder, const QString &Schema, const QString &Table)
{
    return InFolder(Folder, ObjectFileName({Schema, Table}, QStringLiteral(".ini")));
}

// One fixed name per folder, so the find history is shared by all tables. It is stored in the same
// form and section as a WHERE history.
QString FindHistoryFile(const QString &Folder)
{
    return InFolder(Folder, QStringLiteral("%.%.ini"));
}

QStringList LoadWhereHistory(const QString &Schema, const QString &Table, const QString &Folder,
                             TFileEncoding Encoding)
{
    // Without a table there is no history; this returns before the folder is created or a file is
    // read.
    if (Table.isEmpty())
        return {};
    return LoadHistoryFile(Folder, WhereHistoryFile(Folder, Schema, Table), Encoding);
}

void SaveWhereHistory(const QString &Schema, const QString &Table, const QStringList &Items,
                      const QString &Folder, TFileEncoding Encoding)
{
    SaveHistoryFile(Folder, WhereHistoryFile(Folder, Schema, Table), Items, Encoding);
}

namespace {

// Keys of the per-table sections are column titles: the characters that would break the
// line or the section syntax are written as %XX.
QString escapeIniKey(const QString &key)
{
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        switch (c.unicode()) {
        // The escape character must be escaped too, or a title that really contains "%3D" would be
        // read back as "=". A title "a=b%" becomes "a%3Db%25".
        case u'%': out += QStringLiteral("%25"); break;
        case u'=': out += QStringLiteral("%3D"); break;
        case u'[': out += QStringLiteral("%5B"); break;
        case u']': out += QStringLiteral("%5D"); break;
        case u';': out += QStringLiteral("%3B"); break;
        case u'\r': out += QStringLiteral("%0D"); break;
        case u'\n': out += QStringLiteral("%0A"); break;
        default: out += c;
        }
    }
    return out;
}

QString unescapeIniKey(const QString &key)
{
    QString out;
    out.reserve(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        // Two characters must follow the '%'. In "a%3Db" the digits "3D" give '=', and i moves
        // past them. A '%' near the end or before something that is not a hex number is copied as
        // it stands.
        if (key.at(i) == u'%' && i + 2 < key.size()) {
            bool ok = false;
            const int v = key.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(v);
                i += 2;
                continue;
            }
        }
        out += key.at(i);
    }
    return out;
}

} // namespace

// The same file as the WHERE history: each table has one ini file, whose sections are saved
// separately by SaveHistoryFile and SaveIniSection.
QString TableIniFile(const QString &Folder, const QString &Schema, const QString &Table)
{
    return WhereHistoryFile(Folder, Schema, Table);
}

// Returns the entries in file order, duplicates included, with keys unescaped and values as
// written. A missing file or section gives an empty list; a file that may not be read throws.
QList<QPair<QString, QString>> LoadIniSection(const QString &Path, const QString &Section,
                                              TFileEncoding Encoding)
{
    QList<QPair<QString, QString>> out;
    for (const QString &line : readIni(Path, Encoding).lines(Section)) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            out.append({unescapeIniKey(line.left(eq)), line.mid(eq + 1)});
    }
    return out;
}

// Values becomes the complete content of the section: keys it does not name are gone afterwards,
// while other sections stay. Keys are escaped but values are not, which works for '=' because
// reading cuts at the first one.
void SaveIniSection(const QString &Path, const QString &Section,
                    const QList<QPair<QString, QString>> &Values, TFileEncoding Encoding)
{
    makeFolder(QFileInfo(Path).absolutePath());
    IniText ini = readIni(Path, Encoding);
    QStringList lines;
    for (const auto &kv : Values)
        lines << escapeIniKey(kv.first) + u'=' + kv.second;
    ini.setLines(Section, lines);
    writeIni(Path, ini, Encoding);
}

void LoadWhereHistory(const QString &Schema, const QString &Table, QStringList &Items)
{
    Items = LoadWhereHistory(Schema, Table, TempFolder(), GetFileEncoding());
}

void SaveWhereHistory(const QString &Schema, const QString &Table, const QStringList &Items)
{
    SaveWhereHistory(Schema, Table, Items, TempFolder(), GetFileEncoding());
}

void LoadFindHistory(QStringList &Items)
{
    Items = LoadHistoryFile(TempFolder(), FindHistoryFile(TempFolder()), GetFileEncoding());
}

void SaveFindHistory(const QStringList &Items)
{
    SaveHistoryFile(TempFolder(), FindHistoryFile(TempFolder()), Items, GetFileEncoding());
}

// ---- running client programs ---------------------------------------------------------------

QStringList TkdLineSplitter::Feed(const QByteArray &Bytes)
{
    // Chunks may end anywhere, even inside a character, so bytes are decoded only once their line
    // is complete. After "ab\r\ncd" the line "ab" is returned and "cd" waits; a following "e\n"
    // then gives "cde". Searching for the byte '\n' is sound in UTF-8 and CP932, as neither uses
    // it inside a longer character.
    FPending += Bytes;
    QStringList lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = FPending.indexOf('\n', start);
        if (lf < 0)
            break;
        qsizetype end = lf;
        // The test against start keeps an empty line from looking at a byte of the line before it.
        if (end > start && FPending.at(end - 1) == '\r')
            --end;
        lines << DecodeLine(FPending.mid(start, end - start));
        start = lf + 1;
    }
    // Removed once after the loop, since cutting the buffer at each line would move the remaining
    // bytes again and again.
    FPending.remove(0, start);
    return lines;
}

// To be called when no more bytes will come. The swap empties the buffer, so a second call returns
// nothing, and output that ended in a line break gives no extra empty line.
QStringList TkdLineSplitter::Finish()
{
    QByteArray rest;
    rest.swap(FPending);
    if (rest.endsWith('\r'))
        rest.chop(1);
    if (rest.isEmpty())
        return {};
    return {DecodeLine(rest)};
}

// The encoding is chosen line by line: valid UTF-8 is taken as such, anything else is read in the
// system code page. The decoder is stateless so that a sequence cut off at the end counts as an
// error instead of being held back for more input.
QString TkdLineSplitter::DecodeLine(const QByteArray &Bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(Bytes);
    if (!utf8.hasError())
        return text;
    return textcodec::decode(Bytes, textcodec::AnsiCodePage);
}

// The pointers refer to objects on the stack of Run() and are null outside it, so they must be
// tested before use.
struct TkdProcessRunner::Impl {
    QProcess *process = nullptr;
    QEventLoop *loop = nullptr;
    bool stopped = false;
};

TkdProcessRunner::TkdProcessRunner(QObject *Parent) : QObject(Parent), d(std::make_unique<Impl>()) {}

TkdProcessRunner::~TkdProcessRunner()
{
    if (d->process && d->process->state() != QProcess::NotRunning) {
        d->process->kill();
        d->process->waitForFinished(1000);
    }
}

bool TkdProcessRunner::IsRunning() const
{
    return d->process && d->process->state() != QProcess::NotRunning;
}

void TkdProcessRunner::Stop()
{
    if (!IsRunning())
        return;
    // Set before the process is asked to end, so that Run() can report the end as wanted. Stop()
    // itself does not wait; Run() returns once the process has finished.
    d->stopped = true;
    d->process->terminate();
    QProcess *p = d->process;
    // The process is the timer's context object: if it ends and Run() destroys it within the grace
    // time, the timer's call is dropped and p is not touched any more.
    QTimer::singleShot(FStopGraceMs, p, [p] {
        if (p->state() != QProcess::NotRunning)
            p->kill();
    });
}

TRunResult TkdProcessRunner::Run(const QString &CommandLine, const LineSink &Sink)
{
    // The line is split into program and arguments by Qt's quoting rules, without a shell, so
    // signs such as '|' or '>' reach the program as plain arguments.
    QStringList args = QProcess::splitCommand(CommandLine);
    if (args.isEmpty()) {
        TRunResult result;
        result.ErrorText = QStringLiteral("コマンドラインが空です。");
        return result;
    }
    const QString program = args.takeFirst();
    return Run(program, args, QProcessEnvironment(), Sink);
}

TRunResult TkdProcessRunner::Run(const QString &program, const QStringList &args,
                                 const QProcessEnvironment &Environment, const LineSink &Sink)
{
    // Returns after the program has ended, but runs an event loop meanwhile, so windows keep
    // working and Stop() can be called from them. Since d describes one process, a runner serves
    // one Run() at a time.
    TRunResult result;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on each way out, the early returns and an exception included.
    struct CursorBack { ~CursorBack() { QApplication::restoreOverrideCursor(); } } cursorBack;

    QProcess process;
    QEventLoop loop;
    d->process = &process;
    d->loop = &loop;
    d->stopped = false;
    // Declared after process and loop and therefore destroyed before them, so d never holds a
    // pointer to a dead object.
    struct Detach {
        Impl &d;
        ~Detach() { d.process = nullptr; d.loop = nullptr; }
    } detach{*d};

    // One splitter per channel: chunks of both arrive interleaved, and half a line of one must not
    // be joined to the other.
    TkdLineSplitter out, err;
    QStringList batch;
    auto flush = [&] {
        if (!batch.isEmpty() && Sink) {
            // The batch is emptied before the sink is called. Should the sink process events, new
            // lines go into a fresh batch and none is delivered twice.
            QStringList lines;
            lines.swap(batch);
            Sink(lines);
        }
    };
    QTimer flushTimer;
    // Lines are handed over in groups every 100 ms, so the sink is not called for each single
    // line.
    flushTimer.setInterval(100);
    QObject::connect(&flushTimer, &QTimer::timeout, &loop, flush);

    // The child's output comes through pipes read in slices (platform/childoutput.h): a
    // program that writes many short lines is not woken against this process at each one.
    childoutput::Reader output([&](QProcess::ProcessChannel channel, const QByteArray &bytes) {
        batch += (channel == QProcess::StandardError ? err : out).Feed(bytes);
    });
    QString pipeError;
    if (!output.Attach(process, &pipeError)) {
        result.ErrorText = pipeError;
        return result;
    }
    bool failedToStart = false;
    // This can fire inside start(), before the loop runs, when quit() has no effect; hence the
    // flag, which is tested before exec(). Other errors are left to the finished signal.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            failedToStart = true;
            loop.quit();
        }
    });
    QObject::connect(&process, &QProcess::finished, &loop, [&] { loop.quit(); });

    process.setProgram(program);
    process.setArguments(args);
    // An empty environment means that the program inherits the one of this process, which is what
    // the overload with a command line relies on.
    if (!Environment.isEmpty())
        process.setProcessEnvironment(Environment);
    // A program that reads its input meets the end of it at once instead of waiting forever.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    output.ChildStarted();
    if (!failedToStart && process.state() != QProcess::NotRunning) {
        emit Started();
        flushTimer.start();
        // Asked again because slots of Started() may have run events in which the process ended.
        // Its quit() would then be spent already, and exec() would not return.
        if (process.state() != QProcess::NotRunning)
            loop.exec();
    }
    flushTimer.stop();
    if (failedToStart || process.error() == QProcess::FailedToStart) {
        result.ErrorText = process.errorString();
        return result;
    }
    // Whatever is left in the pipes, then the text after the last line break.
    output.Drain();
    batch += out.Finish();
    batch += err.Finish();
    flush();

    result.Started = true;
    result.Stopped = d->stopped;
    // On Unix a process ended by a signal counts as crashed, so a run ended by Stop() can have
    // both Stopped and Crashed set. The exit code means nothing then and is replaced by -1.
    result.Crashed = process.exitStatus() == QProcess::CrashExit;
    result.ExitCode = result.Crashed ? -1 : process.exitCode();
    return result;
}

// True means that the program was started and ran to its end, not that it succeeded; the exit code
// is in Result, which may be null.
bool RunWithOutput(const QString &CommandLine, const TkdProcessRunner::LineSink &Sink,
                   TRunResult *Result)
{
    TkdProcessRunner runner;
    const TRunResult r = runner.Run(CommandLine, Sink);
    if (Result)
        *Result = r;
    return r.Started;
}

// ---- file dialogs -------------------------------------------------------------------------

QStringList XlsColumnNames()
{
    QStringList names;
    // Names A to IV. 25 gives "Z"; 26 gives 26 / 26 - 1 = 0 and 26 % 26 = 0, so "AA"; 255 gives 8
    // and 21, so "IV".
    for (int i = 0; i < 256; ++i) {
        QString s;
        if (i >= 26)
            s += QChar(u'A' + i / 26 - 1);
        s += QChar(u'A' + i % 26);
        names << s;
    }
    return names;
}

// Returns a reference to one string shared by the whole process, so an assignment through it
// changes the filter for later callers. It starts out as the .xls filter.
QString &ExcelFileFilter()
{
    static QString filter = ExcelFileFilterFor(QString());
    return filter;
}

QString ExcelFileFilterFor(const QString &Ext)
{
    // The comparison is exact: just ".XLSX" in capitals and with its dot selects the newer format;
    // anything else, an empty string included, gives .xls.
    return Ext == QLatin1String(".XLSX") ? QStringLiteral("Excelファイル(*.xlsx)|*.xlsx")
                                         : QStringLiteral("Excelファイル(*.xls)|*.xls");
}

QString QtFileFilter(const QString &PipeFilter)
{
    // Masks as QFileDialog reads them: separated by blanks.
    const auto masksOf = [](QString text) {
        // Both spellings of a list come out alike, "*.a;*.b" and "*.a; *.b" as "*.a *.b", which
        // lets the comparison below work on plain strings.
        text.replace(QLatin1Char(';'), QLatin1Char(' '));
        return text.simplified();
    };
    // The parts alternate between text and masks. "Excelファイル(*.xls)|*.xls" keeps its text, while
    // "Text|*.txt;*.csv" becomes "Text (*.txt *.csv)". A last text without masks is kept as it is,
    // and the empty pair after a closing '|' is skipped.
    const QStringList parts = PipeFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString text = parts.at(i).trimmed();
        const QString masks = i + 1 < parts.size() ? masksOf(parts.at(i + 1)) : QString();
        if (text.isEmpty() && masks.isEmpty())
            continue;
        // QFileDialog takes the masks from the parentheses that end the text; keep a text
        // whose parentheses show exactly the masks, add them otherwise.
        const qsizetype open = text.lastIndexOf(QLatin1Char('('));
        if (masks.isEmpty()
            || (open >= 0 && text.endsWith(QLatin1Char(')'))
                && masksOf(text.mid(open + 1, text.size() - open - 2)) == masks))
            filters << text;
        else
            filters << text + QStringLiteral(" (") + masks + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

// ---- the database client -------------------------------------------------------------------

QString &SymfowareClientFolder()
{
    static QString folder;
    return folder;
}

void FindSymfowareClientFolder(const TMachineKeys &Keys)
{
    QString &folder = SymfowareClientFolder();
    // A folder already set is left alone, so a repeated call is cheap. As long as nothing was
    // found the folder stays empty and the next call searches again.
    if (!folder.isEmpty() || !Keys.KeyExists || !Keys.FirstValue)
        return;
    if (!Keys.KeyExists(QStringLiteral("\\SOFTWARE\\FUJITSU\\SymfowareSV")))
        return;
    if (const auto cl32 = Keys.FirstValue(QStringLiteral("\\SOFTWARE\\FUJITSU\\SymfowareSV\\CL32")))
        folder = *cl32;
    // Read last on purpose of precedence: when both keys have a value, the one of CL64 replaces
    // that of CL32.
    if (const auto cl64 = Keys.FirstValue(QStringLiteral("\\SOFTWARE\\FUJITSU\\SymfowareSV\\CL64")))
        folder = *cl64;
}

void FindSymfowareClientFolder()
{
    TkdRegistry reg(HKEY_LOCAL_MACHINE);
    TMachineKeys keys;
    // The lambdas hold reg by reference, so keys must not be used after this function returns.
    keys.KeyExists = [&reg](const QString &key) { return reg.KeyExists(key); };
    keys.FirstValue = [&reg](const QString &key) -> std::optional<QString> {
        if (!reg.OpenKeyReadOnly(key))
            return std::nullopt;
        const QStringList names = reg.GetValueNames();
        std::optional<QString> data;
        // Takes the data of whichever value is listed first, whatever its name. A key without
        // values gives nullopt, so the folder stays as it was.
        if (!names.isEmpty())
            data = reg.GetString(names.front(), QString());
        // Closed on this path too, because the same reg object opens the next key.
        reg.CloseKey();
        return data;
    };
    FindSymfowareClientFolder(keys);
}

// Gives the absolute, cleaned path with exactly one '/' at the end, so that a file name can be
// appended directly. The root already ends in one and gets no second. An empty or missing path
// gives an empty string.
QString ShortFolderPath(const QString &Path)
{
    if (Path.isEmpty())
        return QString();
    const QFileInfo info(Path);
    if (!info.exists())
        return QString();
    QString r = QDir::cleanPath(info.absoluteFilePath());
    if (!r.endsWith(u'/'))
        r += u'/';
    return r;
}

// Index counts from 1. In "aあ" index 2 encodes to the bytes 82 A0, and 82 is a lead byte, so the
// answer is true; index 1 gives the single byte of "a" and false. Positions outside the string and
// characters without a CP932 form give false.
bool IsDoubleByteChar(const QString &S, int Index)
{
    if (Index < 1 || Index > S.size())
        return false;
    bool ok = false;
    // The width of a character CP932 holds as a look-alike (〜 as ～) is the look-alike's.
    const QByteArray b = textcodec::encode(QString(S.at(Index - 1)), textcodec::AnsiCodePage, &ok, textcodec::LookAlike::Accept);
    if (!ok || b.isEmpty())
        return false;
    return IsCp932LeadByte(static_cast<unsigned char>(b.at(0)));
}

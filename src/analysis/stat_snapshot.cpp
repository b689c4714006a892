/*
 * Saves statistics values as name and value lines in time-stamped files, finds the files that
 * belong to one database of one server, and turns columns of values into differences.
 * WriteSnapshot appends the owner's lines to the values and stores them; ReadSnapshot parses the
 * bytes and takes those owner lines out again, which is how SnapshotNames tells apart files whose
 * names alone are ambiguous. SnapshotColumn fits the lines read to a list of items, and
 * ApplyIncrements subtracts neighbouring columns in exact decimal arithmetic.
 */
#include "analysis/stat_snapshot.h"
#include "platform/file_write.h"
#include "platform/file_error.h"

#include "core/kdsub_service.h"
#include "core/kdsub_start.h"
#include "core/kdsub_text.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// A number as an exact decimal: Value / 10^Scale.
struct TDecimal {
    // 12.50 is held as 1250 with Scale 2, so large counters lose no digits as they would in a
    // double.
    __int128 Value = 0;
    int Scale = 0;
};

constexpr int kMaxScale = 30;

// Multiplies v by ten the given number of times. The check before each step keeps the result
// within 10 * 2^120, well below the 2^127 limit of the type, and leaves room for adding a digit or
// subtracting two such values. After false, v may already be partly multiplied.
bool MulTen(__int128 &v, int times)
{
    static const __int128 limit = (((__int128)1) << 120);
    for (int i = 0; i < times; ++i) {
        if (v > limit || v < -limit)
            return false;
        v *= 10;
    }
    return true;
}

// Optional sign, digits with an optional fraction (at least one digit), an optional
// exponent; nothing else (no blanks, no separators). False for anything else, and for a
// number too long to hold exactly.
bool ParseDecimal(const QString &Text, TDecimal &Out)
{
    const qsizetype n = Text.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (Text[i] == u'-' || Text[i] == u'+'))
        negative = Text[i++] == u'-';
    __int128 v = 0;
    int digits = 0, scale = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char16_t c = Text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            if (v != 0 && !MulTen(v, 1))
                return false;
            v += c - u'0';
            // Counting starts at the first nonzero digit, so leading zeros are free; a 37th digit
            // is refused.
            if (v != 0 && ++digits > 36)
                return false;
            if (point)
                ++scale;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // At least one digit before the exponent.
    const qsizetype mantissaEnd = i;
    qsizetype start = (mantissaEnd > 0 && (Text[0] == u'-' || Text[0] == u'+')) ? 1 : 0;
    // Characters before the exponent, less sign and point, must leave a digit: "5." and ".5" pass,
    // "-." gives 2 - 1 - 1 = 0 and fails.
    if (mantissaEnd - start - (point ? 1 : 0) <= 0)
        return false;
    if (i < n) {
        if (Text[i] != u'e' && Text[i] != u'E')
            return false;
        ++i;
        bool expNegative = false;
        if (i < n && (Text[i] == u'-' || Text[i] == u'+'))
            expNegative = Text[i++] == u'-';
        if (i >= n)
            return false;
        int exponent = 0;
        for (; i < n; ++i) {
            const char16_t c = Text[i].unicode();
            // Tested before the next digit is added, so the exponent stays at or below 10009 and
            // cannot overflow the int.
            if (c < u'0' || c > u'9' || exponent > 1000)
                return false;
            exponent = exponent * 10 + (c - u'0');
        }
        // 1.5e3 has scale 1 and exponent 3, giving -2; the step below then turns 15 into 1500 with
        // scale 0. 2e-3 simply gets scale 3.
        scale += expNegative ? exponent : -exponent;
    }
    if (scale < 0) {
        if (v != 0 && !MulTen(v, -scale))
            return false;
        scale = 0;
    }
    if (scale > kMaxScale)
        return false;
    Out.Value = negative ? -v : v;
    Out.Scale = scale;
    return true;
}

QString DecimalText(TDecimal d)
{
    const bool negative = d.Value < 0;
    // Adding 1 before negating and again afterwards avoids overflow for the smallest __int128,
    // whose negative does not fit: -5 becomes 4, then 5.
    unsigned __int128 v = negative ? (unsigned __int128)(-(d.Value + 1)) + 1 : (unsigned __int128)d.Value;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(v % 10)));
        v /= 10;
    } while (v != 0);
    if (d.Scale > 0) {
        // Zeros are added until a digit stands before the point: value 5 with scale 3 becomes
        // 0005, then 0.005. Trailing zeros are cut only in this branch, so a whole 100 keeps its
        // own.
        while (digits.size() <= d.Scale)
            digits.prepend(u'0');
        digits.insert(digits.size() - d.Scale, u'.');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        if (digits.endsWith(u'.'))
            digits.chop(1);
    }
    if (negative && digits != u"0")
        digits.prepend(u'-');
    return digits;
}

// True for an empty text too; the caller checks the length first.
bool IsDigits(QStringView S)
{
    return std::all_of(S.begin(), S.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The result ends with a slash, which the callers rely on when they append a file name directly.
QString FolderOrDefault(const QString &Folder)
{
    if (Folder.isEmpty())
        return SnapshotFolder();
    return Folder.endsWith(u'/') ? Folder : Folder + u'/';
}

} // namespace

QString SnapshotFolder()
{
    return AppDataFolder() + QStringLiteral("stat/");
}

QString SnapshotPrefix(const QString &Database)
{
    return QStringLiteral("DBSTAT") + SafeFileName(Database);
}

bool IsSnapshotName(const QString &Name, const QString &Database)
{
    const QString prefix = SnapshotPrefix(Database);
    if (!Name.startsWith(prefix) || !Name.endsWith(QStringLiteral(".log")))
        return false;
    const QStringView stamp = QStringView(Name).mid(prefix.size(), Name.size() - prefix.size() - 4);
    if ((stamp.size() != 12 && stamp.size() != 14) || !IsDigits(stamp))
        return false;
    // The program writes a real date and time, and a counter from 01: "db1" + "12" + a stamp
    // is no snapshot of "db1" (its "month" would be 26).
    auto number = [&stamp](int From, int Count) { return stamp.mid(From, Count).toInt(); };
    if (!QDate::isValid(number(0, 4), number(4, 2), number(6, 2)) || number(8, 2) > 23 || number(10, 2) > 59)
        return false;
    return stamp.size() == 12 || number(12, 2) > 0;
}

QStringList SnapshotNames(const TSnapshotOwner &Owner, const std::function<QStringList()> &ServerDatabases,
                          const QString &Folder)
{
    const QString folder = FolderOrDefault(Folder);
    const QDir dir(folder);
    QStringList names;
    const QString prefix = SnapshotPrefix(Owner.Database);
    std::optional<QStringList> others;
    // Only a rough selection: the pattern for db1 also finds files of db10, and QDir matches it
    // without regard to case. IsSnapshotName then checks the exact prefix and the stamp.
    for (const QString &name : dir.entryList({prefix + QStringLiteral("*.log")}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (!IsSnapshotName(name, Owner.Database))
            continue;
        QList<TSnapshotLine> lines;
        std::optional<TSnapshotOwner> owner;
        if (ReadSnapshot(folder + name, lines, &owner) && owner) {
            if (*owner == Owner)
                names << name;
            continue;
        }
        // No owner in the file (an earlier version's, or unreadable): its name must not be one
        // another database of the server would have written.
        if (!others)
            others = ServerDatabases ? ServerDatabases() : QStringList();
        // A name can fit two databases: after DBSTATdb, the digits 20201001010101 read as
        // 2020-10-01 01:01 with counter 01 for db, or as 2010-01-01 01:01 for db20. Such a file is
        // left out.
        const bool shared = std::any_of(others->begin(), others->end(), [&](const QString &Other) {
            return Other != Owner.Database && IsSnapshotName(name, Other);
        });
        if (!shared)
            names << name;
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&collator](const QString &a, const QString &b) {
        const int c = collator.compare(a, b);
        // Names the collator holds equal, such as those differing only in case, get a fixed order
        // by their code units.
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

// Expects a name that IsSnapshotName accepts. 202401311530 becomes 24/01/31 15:30; a counter after
// the minute is ignored, so files of the same minute give the same text.
QString FileNameToDate(const QString &Name, const QString &Database)
{
    const QString stamp = Name.mid(SnapshotPrefix(Database).size(), 12);
    return stamp.mid(2, 2) + u'/' + stamp.mid(4, 2) + u'/' + stamp.mid(6, 2) + u' ' + stamp.mid(8, 2) + u':'
           + stamp.mid(10, 2);
}

QByteArray SnapshotBytes(const QList<TSnapshotLine> &Lines)
{
    QString text;
    // Nothing is escaped here: a name must hold no tab and neither part a line break, because
    // ParseSnapshot cuts there.
    for (const TSnapshotLine &l : Lines)
        text += l.first + u'\t' + l.second + QStringLiteral("\r\n");
    return EncodeAnsiFileText(text);
}

namespace {

// TakeSnapshotOwner removes every line bearing one of these names, so no statistics item may use
// them.
const QString kServerKey = QStringLiteral("@server");
const QString kDatabaseKey = QStringLiteral("@database");

// A name on one line: "\\", CR and LF written as "\\\\", "\\r", "\\n".
QString EscapedLine(const QString &Value)
{
    QString out;
    out.reserve(Value.size());
    for (QChar c : Value) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

QString UnescapedLine(const QString &Line)
{
    QString out;
    out.reserve(Line.size());
    for (qsizetype i = 0; i < Line.size(); ++i) {
        const QChar c = Line.at(i);
        // Pairs are consumed from left to right, so an escaped backslash followed by n stays a
        // backslash and an n. A single backslash at the end is kept as it is.
        if (c != u'\\' || i + 1 == Line.size()) {
            out += c;
            continue;
        }
        const QChar next = Line.at(++i);
        out += next == u'r' ? QChar(u'\r') : next == u'n' ? QChar(u'\n') : next;
    }
    return out;
}

} // namespace

QList<TSnapshotLine> SnapshotOwnerLines(const TSnapshotOwner &Owner)
{
    return {{kServerKey, EscapedLine(Owner.Server)}, {kDatabaseKey, EscapedLine(Owner.Database)}};
}

std::optional<TSnapshotOwner> TakeSnapshotOwner(QList<TSnapshotLine> &Lines)
{
    std::optional<QString> server, database;
    // Going backwards keeps the remaining indexes valid after removeAt and lets the last line of a
    // key win, which is where WriteSnapshot puts the owner. key refers into Lines, so it must not
    // be used after the removal.
    for (qsizetype i = Lines.size() - 1; i >= 0; --i) {
        const QString &key = Lines.at(i).first;
        if (key != kServerKey && key != kDatabaseKey)
            continue;
        std::optional<QString> &slot = key == kServerKey ? server : database;
        if (!slot)
            slot = UnescapedLine(Lines.at(i).second);
        Lines.removeAt(i);
    }
    // The database decides whether there is an owner; a missing server line only leaves Server
    // empty. The lines found are removed in either case.
    if (!database)
        return std::nullopt;
    return TSnapshotOwner{server.value_or(QString()), *database};
}

QList<TSnapshotLine> ParseSnapshot(const QByteArray &Bytes)
{
    const std::optional<TFileEncoding> mark = FileEncodingOfMark(Bytes);
    const QString text = mark ? DecodeFileText(Bytes, *mark) : DecodeAnsiFileText(Bytes);
    QList<TSnapshotLine> lines;
    qsizetype from = 0;
    // A final line break adds no empty line, but a blank line in between gives a pair of empty
    // texts.
    while (from < text.size()) {
        qsizetype end = text.indexOf(u'\n', from);
        const bool last = end < 0;
        if (last)
            end = text.size();
        QString line = text.mid(from, end - from);
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Only the first tab separates, so later ones stay in the value; a line without a tab
        // becomes a value with an empty name.
        const qsizetype tab = line.indexOf(u'\t');
        if (tab < 0)
            lines << TSnapshotLine(QString(), line);
        else
            lines << TSnapshotLine(line.left(tab), line.mid(tab + 1));
        from = end + 1;
    }
    return lines;
}

bool ReadSnapshot(const QString &Path, QList<TSnapshotLine> &Lines, std::optional<TSnapshotOwner> *Owner)
{
    Lines.clear();
    if (Owner)
        Owner->reset();
    QFile f(Path);
    // A snapshot holds a few dozen lines; anything far larger is no snapshot.
    if (!f.open(QIODevice::ReadOnly) || f.size() > 4 * 1024 * 1024)
        return false;
    const QByteArray bytes = f.readAll();
    // readAll reports no failure itself, so a broken read would otherwise pass as a short
    // snapshot.
    if (f.error() != QFileDevice::NoError)
        return false;
    Lines = ParseSnapshot(bytes);
    const std::optional<TSnapshotOwner> owner = TakeSnapshotOwner(Lines);
    if (Owner)
        *Owner = owner;
    return true;
}

QString WriteSnapshot(const TSnapshotOwner &Owner, const QList<TSnapshotLine> &Lines, const QDateTime &Now,
                      const QString &Folder)
{
    const QString folder = FolderOrDefault(Folder);
    const QString base = folder + SnapshotPrefix(Owner.Database) + Now.toString(QStringLiteral("yyyyMMddHHmm"))
                         + QStringLiteral(".log");
    if (!MakePrivateFolder(folder))
        throw TkdFileError(QStringLiteral("フォルダ「%1」を作成できません。").arg(QDir::toNativeSeparators(folder)));
    const QByteArray bytes = SnapshotBytes(Lines + SnapshotOwnerLines(Owner));
    // Through the one writer, 0600, taking the name only while nothing is there: when another
    // save took it meanwhile, the next free one is tried.
    QString reason;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const QString target = UniqueFileName(base);
        TFileBeside file(target, TFileAccess::Private, TTargetLinks::Refuse, TTargetReplace::KeepExisting);
        if (file.Create() && file.Write(bytes) && file.Commit())
            return target;
        reason = file.ErrorText();
        // If nothing stands at the target, the failure was not a lost race for the name, and
        // another name would not help.
        if (!QFileInfo::exists(target))
            throw TkdFileError(QStringLiteral("ファイル「%1」に書き込めません。\r\n%2").arg(QDir::toNativeSeparators(target), reason));
    }
    throw TkdFileError(QStringLiteral("ファイル「%1」に書き込めません。\r\n%2").arg(QDir::toNativeSeparators(base), reason));
}

QStringList SnapshotColumn(const QStringList &Items, const QList<TSnapshotLine> &Lines)
{
    QStringList values;
    values.reserve(Items.size());
    // With equal counts the values are taken by position and the names are not compared. Otherwise
    // they are matched by name: unknown names are dropped, missing items stay empty, and the last
    // of repeated lines wins.
    if (Lines.size() == Items.size()) {
        for (const TSnapshotLine &l : Lines)
            values << l.second;
        return values;
    }
    for (qsizetype i = 0; i < Items.size(); ++i)
        values << QString();
    for (const TSnapshotLine &l : Lines) {
        const qsizetype row = Items.indexOf(l.first);
        if (row >= 0)
            values[row] = l.second;
    }
    return values;
}

QString IncrementText(const QString &Newer, const QString &Older)
{
    TDecimal a, b;
    // A text that is no number counts as zero: 120 against an empty text gives 120, and two
    // database names give 0.
    if (!ParseDecimal(Newer, a))
        a = TDecimal();
    if (!ParseDecimal(Older, b))
        b = TDecimal();
    // Both sides are brought to the larger scale: 12.5 and 3.25 become 1250 and 325, the
    // difference 925 with scale 2 reads 9.25.
    const int scale = std::max(a.Scale, b.Scale);
    if (!MulTen(a.Value, scale - a.Scale) || !MulTen(b.Value, scale - b.Scale))
        return QStringLiteral("0");
    TDecimal d;
    d.Value = a.Value - b.Value;
    d.Scale = scale;
    return DecimalText(d);
}

// Each column must stand left of the older one it is compared with; the last keeps its absolute
// values. Rows of 30, 20 and 5 become 10, 15 and 5.
void ApplyIncrements(QList<QStringList> &Columns)
{
    // Rising through the columns, each subtraction still sees the absolute values of the
    // column to its right.
    for (qsizetype c = 0; c + 1 < Columns.size(); ++c) {
        QStringList &newer = Columns[c];
        const QStringList &older = Columns.at(c + 1);
        for (qsizetype r = 0; r < newer.size(); ++r)
            newer[r] = IncrementText(newer.at(r), r < older.size() ? older.at(r) : QString());
    }
}

#include "core/kdsqlhistory.h"
#include "platform/file_write.h"
#include "core/kdhistoryindex.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

TSQLHistory::TSQLHistory(QStringList &Index, const QString &Folder, int Buffer, TFileEncoding Encoding)
    : FIndex(Index), FFolder(Folder), FBuffer(Buffer), FEncoding(Encoding)
{
    if (!FFolder.isEmpty() && !FFolder.endsWith(u'/') && !FFolder.endsWith(u'\\'))
        FFolder += u'/';
}

TSQLHistory TSQLHistory::Global()
{
    const TkdOption &o = TkdOption::Global();
    const QString folder = TempFolder();
    // The work folder changed (options): its own index, never the old folder's names, which
    // would name files that are not there; the old folder keeps its index and files.
    if (SQLHistoryFolder() != folder)
        ReadGlobal();
    return TSQLHistory(SQLHistoryList(), folder, o.SQLBuf, GetFileEncoding());
}

void TSQLHistory::ReadGlobal()
{
    const QString folder = TempFolder();
    SQLHistoryList() = LoadIndex(IndexPath(folder), &SQLHistoryIndexEncoding());
    SQLHistoryFolder() = folder;
}

QString TSQLHistory::FailureText()
{
    return QStringLiteral("ファイルのアクセスに失敗しました。OSの権限を見直してください。");
}

QString TSQLHistory::IndexPath(const QString &Folder)
{
    QString f = Folder;
    if (!f.isEmpty() && !f.endsWith(u'/') && !f.endsWith(u'\\'))
        f += u'/';
    return f + QStringLiteral("SQLLOG.IDX");
}

// The history holds what was typed, passwords of CREATE ROLE included: private to the user.
bool TSQLHistory::WriteFile(const QString &Path, const QString &Text) const
{
    return SaveFileBytes(Path, EncodeFileText(Text, FEncoding), TFileAccess::Private, nullptr);
}

bool TSQLHistory::RemoveEntryFile(const QString &Name) const
{
    if (Name.isEmpty() || Name == QStringLiteral(".") || Name == QStringLiteral("..") || Name.contains(u'/')
        || Name.contains(u'\\'))
        return true;
    const QString path = FFolder + Name;
    return !QFileInfo::exists(path) || QFile::remove(path);
}

bool TSQLHistory::Update(const std::function<bool(QStringList &)> &Change, TFileEncoding Encoding)
{
    if (!MakePrivateFolder(FFolder))
        return false;
    // Another copy of the program holds it for one write of a few files at most; a lock
    // left by a copy that died is taken over after the stale time.
    QLockFile lock(FFolder + QStringLiteral("SQLLOG.LCK"));
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(30000))
        return false;
    const QString indexPath = IndexPath(FFolder);
    QStringList index = QFileInfo::exists(indexPath) ? LoadIndex(indexPath) : FIndex;
    if (!Change(index))
        return false;
    if (!SaveIndex(indexPath, index, Encoding))
        return false;
    FIndex = index;
    return true;
}

TSQLHistory::TRecordResult TSQLHistory::Record(const QString &Text)
{
    if (FBuffer <= 0)
        return TRecordResult::Off;
    const bool recorded = Update(
        [&](QStringList &index) {
            // The oldest entries leave until one place is free, also when SQLBuf was lowered
            // below the index's length: SQLBuf - 1 entries hold at most SQLBuf - 1 of the
            // numbers 1..SQLBuf, so a free number always exists and a recording never stops
            // silently.
            QStringList dropped;
            while (index.size() >= FBuffer)
                dropped << index.takeLast();
            QString name;
            for (int n = 1; n <= FBuffer && name.isEmpty(); ++n) {
                const QString candidate = QStringLiteral("SQLLOG%1.SQL").arg(n);
                if (!index.contains(candidate, Qt::CaseInsensitive))
                    name = candidate;
            }
            if (name.isEmpty() || !WriteFile(FFolder + name, Text))
                return false;
            // What leaves the history leaves the disk (a statement may hold a password); the
            // file of a number taken again holds the new statement already.
            for (const QString &old : std::as_const(dropped))
                if (old.compare(name, Qt::CaseInsensitive) != 0 && !RemoveEntryFile(old)) {
                    if (!dropped.contains(name, Qt::CaseInsensitive))
                        RemoveEntryFile(name); // listed nowhere: not left behind
                    return false;
                }
            index.prepend(name);
            return true;
        },
        FEncoding);
    return recorded ? TRecordResult::Recorded : TRecordResult::Failed;
}

bool TSQLHistory::Remove(const QList<int> &Positions)
{
    QStringList names;
    for (int p : Positions)
        if (p >= 0 && p < FIndex.size())
            names << FIndex.at(p);
    return Update(
        [&](QStringList &index) {
            for (const QString &name : names) {
                index.removeAll(name);
                // What was typed (a password of CREATE ROLE) leaves the disk with its entry.
                if (!RemoveEntryFile(name))
                    return false;
            }
            return true;
        },
        FEncoding);
}

bool TSQLHistory::Swap(int A, int B)
{
    if (A < 0 || B < 0 || A >= FIndex.size() || B >= FIndex.size())
        return false;
    const QString a = FIndex.at(A), b = FIndex.at(B);
    return Update(
        [&](QStringList &index) {
            const qsizetype i = index.indexOf(a), j = index.indexOf(b);
            if (i < 0 || j < 0)
                return false;
            index.swapItemsAt(i, j);
            return true;
        },
        FEncoding);
}

bool TSQLHistory::Flush(TFileEncoding Encoding)
{
    return Update([](QStringList &) { return true; }, Encoding);
}

QString TSQLHistory::FilePath(int Position) const
{
    if (Position < 0 || Position >= FIndex.size())
        return QString();
    return FFolder + FIndex.at(Position);
}

std::optional<QString> TSQLHistory::Read(int Position) const
{
    const QString path = FilePath(Position);
    if (path.isEmpty())
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return DecodeFileText(f.readAll(), FEncoding);
}

QStringList TSQLHistory::LoadIndex(const QString &Path, TFileEncoding *ReadEncoding)
{
    return LoadSQLHistoryIndex(Path, ReadEncoding);
}

bool TSQLHistory::SaveIndex(const QString &Path, const QStringList &Index, TFileEncoding Encoding)
{
    return SaveSQLHistoryIndex(Path, Index, Encoding);
}

#include "core/kdsqlhistory.h"
#include "platform/file_error.h"
#include "platform/file_write.h"
#include "core/kdhistoryindex.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <sys/stat.h>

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

QString TSQLHistory::ReadGlobal()
{
    const QString folder = TempFolder();
    QString damage;
    SQLHistoryList() = LoadSQLHistoryIndex(IndexPath(folder), &SQLHistoryIndexEncoding(), &damage);
    SQLHistoryFolder() = folder;
    return damage;
}

QString TSQLHistory::FailureText()
{
    return QStringLiteral("ファイルのアクセスに失敗しました。OSの権限を見直してください。");
}

QString TSQLHistory::FailureMessage() const
{
    return FReason.isEmpty() ? FailureText() : FailureText() + QStringLiteral("\r\n") + FReason;
}

QString &TSQLHistory::FailureSaid()
{
    static QString said;
    return said;
}

bool TSQLHistory::Fail(const QString &Reason)
{
    if (FReason.isEmpty())
        FReason = Reason;
    return false;
}

QString TSQLHistory::IndexPath(const QString &Folder)
{
    QString f = Folder;
    if (!f.isEmpty() && !f.endsWith(u'/') && !f.endsWith(u'\\'))
        f += u'/';
    return f + QStringLiteral("SQLLOG.IDX");
}

// The history holds what was typed, passwords of CREATE ROLE included: private to the user.
bool TSQLHistory::WriteFile(const QString &Path, const QString &Text)
{
    QString reason;
    return SaveOwnFile(Path, EncodeFileText(Text, FEncoding), &reason) || Fail(reason);
}

bool TSQLHistory::RemoveEntryFile(const QString &Name)
{
    if (Name.isEmpty() || Name == QStringLiteral(".") || Name == QStringLiteral("..") || Name.contains(u'/')
        || Name.contains(u'\\'))
        return true;
    // A link is removed itself (unlink never follows it), never the file it names.
    const QString path = FFolder + Name;
    QFile f(path);
    if (!QFileInfo(path).isSymLink() && !QFileInfo::exists(path))
        return true;
    return f.remove() || Fail(QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(path), FileErrorReason(f)));
}

bool TSQLHistory::Lock(QLockFile &Lock)
{
    const QString path = Lock.fileName();
    // Another copy of the program holds it for one write of a few files at most; a lock left
    // by a copy that died is taken over after the stale time. A lock file that is not the
    // user's own (another user's, in a shared folder, or a link) is never waited on: the user
    // could neither take it over nor remove it, and every statement would wait.
    Lock.setStaleLockTime(30000);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const QString foreign = ForeignFileReason(path);
        if (!foreign.isEmpty())
            return Fail(QStringLiteral("ロックファイルを使えません: %1").arg(foreign));
        if (Lock.tryLock(100))
            return true;
        if (Lock.error() != QLockFile::LockFailedError)
            return Fail(QStringLiteral("ロックファイル %1 を作成できません。").arg(QDir::toNativeSeparators(path)));
        if (waited.elapsed() >= 30000)
            return Fail(QStringLiteral("ロックファイル %1 が解放されません。").arg(QDir::toNativeSeparators(path)));
    }
}

bool TSQLHistory::Update(const std::function<bool(QStringList &)> &Change, TFileEncoding Encoding)
{
    FReason.clear();
    QString reason;
    if (!MakePrivateFolder(FFolder, &reason))
        return Fail(QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(FFolder), reason));
    QLockFile lock(FFolder + QStringLiteral("SQLLOG.LCK"));
    if (!Lock(lock))
        return false;
    const QString indexPath = IndexPath(FFolder);
    QStringList index = FIndex;
    struct stat st {};
    if (::lstat(QFile::encodeName(indexPath).constData(), &st) == 0) {
        // A damaged index keeps the lines naming entries; one that is not the user's own
        // (a link, another user's file) is neither read nor replaced.
        const QString foreign = ForeignFileReason(indexPath);
        if (!foreign.isEmpty())
            return Fail(foreign);
        index = LoadSQLHistoryIndex(indexPath);
    }
    FListed = index;
    if (!Change(index))
        return false;
    if (!SaveSQLHistoryIndex(indexPath, index, Encoding, &reason))
        return Fail(reason);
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
            // A number whose file is there but listed nowhere (an index that was damaged, or
            // a file another user put there) is skipped: that file is not overwritten.
            QString name;
            for (int n = 1; n <= FBuffer && name.isEmpty(); ++n) {
                const QString candidate = QStringLiteral("SQLLOG%1.SQL").arg(n);
                struct stat st {};
                if (!index.contains(candidate, Qt::CaseInsensitive)
                    && (FListed.contains(candidate, Qt::CaseInsensitive)
                        || ::lstat(QFile::encodeName(FFolder + candidate).constData(), &st) != 0))
                    name = candidate;
            }
            if (name.isEmpty())
                return Fail(QStringLiteral("%1 の SQLLOG1.SQL から SQLLOG%2.SQL までは、履歴の一覧に載っているか、一覧に載っていないファイルがあるため、新しい履歴を書き込めません。")
                                .arg(QDir::toNativeSeparators(FFolder))
                                .arg(FBuffer));
            if (!WriteFile(FFolder + name, Text))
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
    QByteArray bytes;
    if (ReadOwnFile(path, SQLHistoryEntryLimit, bytes, nullptr) != TOwnRead::Read)
        return std::nullopt;
    return DecodeFileText(bytes, FEncoding);
}

QStringList TSQLHistory::LoadIndex(const QString &Path, TFileEncoding *ReadEncoding)
{
    return LoadSQLHistoryIndex(Path, ReadEncoding);
}

bool TSQLHistory::SaveIndex(const QString &Path, const QStringList &Index, TFileEncoding Encoding)
{
    return SaveSQLHistoryIndex(Path, Index, Encoding);
}

// The SQL history store in temporary folders: numbering, reuse, limits, failures, encodings.
#include "core/kdsqlhistory.h"
#include "support/qstring_printer.h"
#include "support/test_child.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Names(int from, int to) // "SQLLOGfrom.SQL" .. "SQLLOGto.SQL", descending when from > to
{
    QStringList l;
    for (int n = from; from > to ? n >= to : n <= to; n += from > to ? -1 : 1)
        l << QStringLiteral("SQLLOG%1.SQL").arg(n);
    return l;
}

TEST(SqlHistory, NumbersAreTakenAndReusedNewestFirst)
{
    QTemporaryDir dir;
    QStringList index;
    TSQLHistory h(index, dir.path() + QStringLiteral("/sub/"), 32, TFileEncoding::Utf8);
    for (int i = 1; i <= 32; ++i)
        ASSERT_EQ(h.Record(QStringLiteral("SELECT %1\r\n").arg(i)), TSQLHistory::TRecordResult::Recorded);
    EXPECT_EQ(index, Names(32, 1));
    // Full: the oldest (SQLLOG1) leaves, its number and file are reused, the new entry on top.
    ASSERT_EQ(h.Record(QStringLiteral("SELECT 33\r\n")), TSQLHistory::TRecordResult::Recorded);
    EXPECT_EQ(index.size(), 32);
    EXPECT_EQ(index.first(), QStringLiteral("SQLLOG1.SQL"));
    EXPECT_EQ(index.last(), QStringLiteral("SQLLOG2.SQL"));
    EXPECT_EQ(h.Read(0).value(), QStringLiteral("SELECT 33\r\n"));
    // The index file lists the same names, CR LF after each, with the UTF-8 mark.
    const QByteArray idx = ReadAll(TSQLHistory::IndexPath(dir.path() + QStringLiteral("/sub")));
    EXPECT_TRUE(idx.startsWith("\xEF\xBB\xBFSQLLOG1.SQL\r\nSQLLOG32.SQL\r\n"));
    EXPECT_TRUE(ReadAll(h.FilePath(0)).startsWith("\xEF\xBB\xBF"));
}

TEST(SqlHistory, LoweredBufferTrimsToOneBelowAndNeverStopsSilently)
{
    QTemporaryDir dir;
    QStringList index = Names(32, 1);
    TSQLHistory h(index, dir.path(), 10, TFileEncoding::Utf8);
    ASSERT_EQ(h.Record(QStringLiteral("x\r\n")), TSQLHistory::TRecordResult::Recorded);
    ASSERT_EQ(index.size(), 10);
    // 32..24 stayed; the first free number among 1..10 is 1.
    EXPECT_EQ(index.first(), QStringLiteral("SQLLOG1.SQL"));
    EXPECT_EQ(index.mid(1), Names(32, 24));
    ASSERT_EQ(h.Record(QStringLiteral("y\r\n")), TSQLHistory::TRecordResult::Recorded);
    EXPECT_EQ(index.first(), QStringLiteral("SQLLOG2.SQL"));
    EXPECT_EQ(index.size(), 10);
}

// An entry that leaves the history, because the history is full or because SQL履歴数 was
// lowered, leaves the disk: the folder holds the files its index names and no other statement.
// Before, the files of the entries dropped stayed, listed nowhere, never reused or removed.
TEST(SqlHistory, EntriesThatLeaveTheHistoryLeaveTheDisk)
{
    struct Case {
        const char *name;
        int buffer;   // SQLBuf while the statements are recorded
        int recorded; // statements recorded before
        int lowered;  // SQLBuf for the last one
        QStringList index;
    };
    const Case cases[] = {
        {"full: the oldest leaves, its number taken again", 5, 5, 5, Names(1, 1) + Names(5, 2)},
        {"lowered from 32 to 3", 32, 8, 3, QStringList{QStringLiteral("SQLLOG1.SQL")} + Names(8, 7)},
        {"lowered to 1", 32, 4, 1, Names(1, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QStringList index;
        TSQLHistory before(index, dir.path(), c.buffer, TFileEncoding::Utf8);
        for (int i = 1; i <= c.recorded; ++i)
            ASSERT_EQ(before.Record(QStringLiteral("SELECT 'secret %1'\r\n").arg(i)), TSQLHistory::TRecordResult::Recorded);
        TSQLHistory after(index, dir.path(), c.lowered, TFileEncoding::Utf8);
        ASSERT_EQ(after.Record(QStringLiteral("SELECT 'last'\r\n")), TSQLHistory::TRecordResult::Recorded);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(TSQLHistory::LoadIndex(TSQLHistory::IndexPath(dir.path())), c.index);
        QStringList files = QDir(dir.path()).entryList({QStringLiteral("SQLLOG*.SQL")}, QDir::Files, QDir::Name);
        QStringList listed = c.index;
        listed.sort();
        EXPECT_EQ(files, listed) << "a statement that left the history stays on the disk";
        EXPECT_EQ(after.Read(0).value_or(QString()), QStringLiteral("SELECT 'last'\r\n"));
        for (int i = 1; i < after.Count(); ++i)
            EXPECT_EQ(after.Read(i).value_or(QString()), QStringLiteral("SELECT 'secret %1'\r\n").arg(c.recorded - i + 1));
    }
}

// An index line that is not a file name of the folder (written by hand or by another program)
// is dropped from the list like any other, but nothing outside the folder is removed.
TEST(SqlHistory, ADroppedLineNamingAPathRemovesNothingOutsideTheFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("history"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString outside = dir.filePath(QStringLiteral("keep.sql"));
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kept");
    f.close();
    QStringList index = {QStringLiteral("SQLLOG1.SQL"), QStringLiteral("../keep.sql"), outside};
    TSQLHistory h(index, folder, 1, TFileEncoding::Utf8);
    ASSERT_EQ(h.Record(QStringLiteral("SELECT 1\r\n")), TSQLHistory::TRecordResult::Recorded);
    EXPECT_EQ(index, (QStringList{QStringLiteral("SQLLOG1.SQL")}));
    EXPECT_EQ(ReadAll(outside), QByteArray("kept"));
}

TEST(SqlHistory, BufferOffRecordsNothing)
{
    for (int buf : {0, -1}) {
        QTemporaryDir dir;
        QStringList index = {QStringLiteral("SQLLOG1.SQL")};
        TSQLHistory h(index, dir.path(), buf, TFileEncoding::Utf8);
        EXPECT_EQ(h.Record(QStringLiteral("x")), TSQLHistory::TRecordResult::Off);
        EXPECT_EQ(index, QStringList({QStringLiteral("SQLLOG1.SQL")}));
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }
}

TEST(SqlHistory, WriteFailureLeavesTheIndexUnchanged)
{
    QTemporaryDir dir;
    // A folder below a plain file can be neither created nor written, whoever runs the test.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList index = Names(3, 1);
    TSQLHistory h(index, dir.filePath(QStringLiteral("file/history/")), 3, TFileEncoding::Utf8);
    EXPECT_EQ(h.Record(QStringLiteral("x")), TSQLHistory::TRecordResult::Failed);
    EXPECT_EQ(index, Names(3, 1));
    EXPECT_FALSE(TSQLHistory::FailureText().isEmpty());
}

// Two copies of the program on one folder, each with the list it read at its start: each
// recording takes the folder's lock and the index as it stands on disk, so neither overwrites
// the other's entry or file. Before, the second copy took the number free in its own list
// (the first's SQLLOG1), wrote over the first copy's statement and its index lost the entry.
TEST(SqlHistory, TwoCopiesOnOneFolderKeepEachOthersEntries)
{
    QTemporaryDir dir;
    QStringList first, second; // both started with an empty history
    TSQLHistory a(first, dir.path(), 32, TFileEncoding::Utf8);
    TSQLHistory b(second, dir.path(), 32, TFileEncoding::Utf8);
    ASSERT_EQ(a.Record(QStringLiteral("SELECT 'first'\r\n")), TSQLHistory::TRecordResult::Recorded);
    ASSERT_EQ(b.Record(QStringLiteral("SELECT 'second'\r\n")), TSQLHistory::TRecordResult::Recorded);
    ASSERT_EQ(a.Record(QStringLiteral("SELECT 'third'\r\n")), TSQLHistory::TRecordResult::Recorded);
    const QStringList onDisk = TSQLHistory::LoadIndex(TSQLHistory::IndexPath(dir.path()));
    EXPECT_EQ(onDisk, Names(3, 1));
    EXPECT_EQ(first, onDisk);
    QStringList texts;
    for (int i = 0; i < a.Count(); ++i)
        texts << a.Read(i).value_or(QString());
    EXPECT_EQ(texts, (QStringList{"SELECT 'third'\r\n", "SELECT 'second'\r\n", "SELECT 'first'\r\n"}));
    // A deletion by one copy leaves the other's entries; the deleted file leaves the disk.
    ASSERT_TRUE(b.Remove({1})); // b's list: SQLLOG2, SQLLOG1: the first copy's statement
    EXPECT_EQ(TSQLHistory::LoadIndex(TSQLHistory::IndexPath(dir.path())), (QStringList{"SQLLOG3.SQL", "SQLLOG2.SQL"}));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("SQLLOG1.SQL"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("SQLLOG3.SQL"))));
}

// A copy of the program that records kRecorded statements into the history folder named by
// VANTOR_HISTORY_FOLDER, starting, as every copy does, from the index it read at its start
// (empty here), each statement marked with VANTOR_HISTORY_TAG.
constexpr int kRecorded = 25;

int RecordingCopy()
{
    QStringList index;
    TSQLHistory h(index, qEnvironmentVariable("VANTOR_HISTORY_FOLDER"), 100, TFileEncoding::Utf8);
    const QString tag = qEnvironmentVariable("VANTOR_HISTORY_TAG");
    for (int i = 0; i < kRecorded; ++i)
        if (h.Record(QStringLiteral("SELECT '%1 %2'\r\n").arg(tag).arg(i)) != TSQLHistory::TRecordResult::Recorded)
            return 3;
    return 0;
}

[[maybe_unused]] const bool kCopyRegistered = testchild::Register("history-copy", &RecordingCopy);

// Two program processes on one home folder record at the same time: every statement of both
// is in the index and in a file of its own. Before, each numbered its files by its own list,
// so they wrote over each other's files and each index write dropped the other's entries.
TEST(SqlHistory, TwoProcessesRecordingAtOnceLoseNothing)
{
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> copies;
    for (const char *tag : {"a", "b"})
        copies.push_back(testchild::Start("history-copy", {{QStringLiteral("VANTOR_HISTORY_FOLDER"), dir.path()},
                                                           {QStringLiteral("VANTOR_HISTORY_TAG"), QString::fromUtf8(tag)}}));
    for (auto &c : copies) {
        ASSERT_TRUE(c->waitForFinished(120000));
        EXPECT_EQ(c->exitCode(), 0);
    }
    QStringList index = TSQLHistory::LoadIndex(TSQLHistory::IndexPath(dir.path()));
    EXPECT_EQ(index.size(), 2 * kRecorded);
    TSQLHistory h(index, dir.path(), 100, TFileEncoding::Utf8);
    QSet<QString> texts;
    for (int i = 0; i < h.Count(); ++i)
        texts.insert(h.Read(i).value_or(QString()));
    QSet<QString> expected;
    for (const char *tag : {"a", "b"})
        for (int i = 0; i < kRecorded; ++i)
            expected.insert(QStringLiteral("SELECT '%1 %2'\r\n").arg(QString::fromUtf8(tag)).arg(i));
    EXPECT_EQ(texts, expected);
}

TEST(SqlHistory, MissingFilesReadAsNothing)
{
    QTemporaryDir dir;
    QStringList index = {QStringLiteral("SQLLOG7.SQL")};
    TSQLHistory h(index, dir.path(), 32, TFileEncoding::Utf8);
    EXPECT_FALSE(h.Read(0).has_value());
    EXPECT_FALSE(h.Read(1).has_value());
    EXPECT_FALSE(h.Read(-1).has_value());
}

TEST(SqlHistory, EntriesReadInTheirEncodingWithOrWithoutMark)
{
    for (TFileEncoding enc : {TFileEncoding::Utf8, TFileEncoding::Utf16LE, TFileEncoding::Utf16BE, TFileEncoding::Ansi}) {
        QTemporaryDir dir;
        QStringList index;
        TSQLHistory h(index, dir.path(), 5, enc);
        const QString text = QStringLiteral("SELECT '日本語'\r\n");
        ASSERT_EQ(h.Record(text), TSQLHistory::TRecordResult::Recorded);
        EXPECT_EQ(h.Read(0).value(), text);
        // The same text written without a mark reads the same.
        QFile f(h.FilePath(0));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes = EncodeFileText(text, enc);
        for (const QByteArray &bom : {QByteArray("\xEF\xBB\xBF"), QByteArray("\xFF\xFE"), QByteArray("\xFE\xFF")})
            if (bytes.startsWith(bom))
                bytes.remove(0, bom.size());
        f.write(bytes);
        f.close();
        EXPECT_EQ(h.Read(0).value(), text);
    }
}

TEST(SqlHistory, IndexEncodingComesFromItsMarkAndIsWrittenBack)
{
    struct Case { const char *name; TFileEncoding enc; bool mark; };
    const QList<Case> cases = {
        {"UTF-8 with mark", TFileEncoding::Utf8, true},
        {"UTF-16LE", TFileEncoding::Utf16LE, true},
        {"UTF-16BE", TFileEncoding::Utf16BE, true},
        {"no mark: system code page", TFileEncoding::Ansi, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = TSQLHistory::IndexPath(dir.path());
        ASSERT_TRUE(TSQLHistory::SaveIndex(path, Names(1, 3), c.enc));
        TFileEncoding read = TFileEncoding::Utf7;
        EXPECT_EQ(TSQLHistory::LoadIndex(path, &read), Names(1, 3));
        EXPECT_EQ(read, c.enc);
        const QByteArray before = ReadAll(path);
        ASSERT_TRUE(TSQLHistory::SaveIndex(path, Names(1, 3), read));
        EXPECT_EQ(ReadAll(path), before);
    }
    TFileEncoding read = TFileEncoding::Utf8;
    EXPECT_TRUE(TSQLHistory::LoadIndex(QStringLiteral("/nonexistent/SQLLOG.IDX"), &read).isEmpty());
    EXPECT_EQ(read, TFileEncoding::Ansi);
}

} // namespace

// Files at the history's numbers that the index does not list (an index that was damaged or
// lost, a file someone else put there) are never written over: the next free number whose
// file nobody has is taken; when every number up to SQLBuf is listed or has such a file, the
// recording fails, naming the folder, and no file changes.
TEST(SqlHistory, AFileTheIndexDoesNotListIsNeverWrittenOver)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/");
    for (const char *name : {"SQLLOG1.SQL", "SQLLOG3.SQL"}) {
        QFile f(folder + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("unlisted");
    }
    QStringList index;
    TSQLHistory h(index, folder, 4, TFileEncoding::Utf8);
    ASSERT_EQ(h.Record(QStringLiteral("a\r\n")), TSQLHistory::TRecordResult::Recorded);
    ASSERT_EQ(h.Record(QStringLiteral("b\r\n")), TSQLHistory::TRecordResult::Recorded);
    EXPECT_EQ(index, (QStringList{QStringLiteral("SQLLOG4.SQL"), QStringLiteral("SQLLOG2.SQL")}));
    // SQLBuf 3: 2 is listed, 1 and 3 are nobody's to take.
    TSQLHistory full(index, folder, 3, TFileEncoding::Utf8);
    EXPECT_EQ(full.Record(QStringLiteral("c\r\n")), TSQLHistory::TRecordResult::Failed);
    EXPECT_TRUE(full.FailureReason().contains(QDir::toNativeSeparators(folder))) << full.FailureReason().toStdString();
    EXPECT_EQ(index, (QStringList{QStringLiteral("SQLLOG4.SQL"), QStringLiteral("SQLLOG2.SQL")}));
    for (const char *name : {"SQLLOG1.SQL", "SQLLOG3.SQL"})
        EXPECT_EQ(ReadAll(folder + QLatin1String(name)), QByteArray("unlisted")) << name;
    EXPECT_EQ(ReadAll(folder + QStringLiteral("SQLLOG2.SQL")), QByteArray("\xEF\xBB\xBF" "a\r\n"));
}

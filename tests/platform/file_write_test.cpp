// Files written whole on a disk that fills part way and on a read-only file system: the old
// file stays byte for byte, the failure gives its reason in Japanese (also under Qt's own
// Japanese texts, where QSaveFile's commit left "未知のエラー"), and nothing is left beside it.
// Also the file beside a target that another writer fills, the files of a run, and the
// private folders.
#include "platform/file_error.h"
#include "platform/file_write.h"
#include "support/qstring_printer.h"
#include "support/qt_japanese_texts.h"
#include "support/shared_folder.h"
#include "support/small_disk.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

using testsupport::TSmallDisk;

const QString kFull = QStringLiteral("ディスクの空き領域が足りません");

QByteArray ContentOf(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(cannot be read)");
}

QStringList Entries(const QString &Folder)
{
    return QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

int ModeOf(const QString &Path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(Path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Bytes that do not repeat in any short period.
QByteArray Pattern(qsizetype Size, int Seed)
{
    QByteArray b(Size, '\0');
    for (qsizetype i = 0; i < Size; ++i)
        b[i] = char((i * 131 + Seed * 7 + i / 257) & 0xff);
    return b;
}

// Ways a save fills the disk: one large write, small writes that the buffer gathers, and a
// write small enough to stay in the buffer until the commit's flush (QSaveFile renamed that
// file over the old one with only the part the disk took).
struct FullDiskCase {
    const char *What;
    std::function<void(QIODevice &)> Write;
};

void SaveOntoAFullDisk(const TSmallDisk &Disk)
{
    const QByteArray old = Pattern(40 * 1024, 1);
    const FullDiskCase cases[] = {
        {"one large write", [](QIODevice &d) { d.write(Pattern(400 * 1024, 2)); }},
        {"many small writes", [](QIODevice &d) {
             const QByteArray line = Pattern(100, 3);
             for (int i = 0; i < 4000 && d.write(line) == line.size(); ++i) {
             }
         }},
        {"a write the last flush fails", [](QIODevice &d) { d.write(Pattern(12 * 1024, 4)); }},
    };
    for (const FullDiskCase &c : cases) {
        SCOPED_TRACE(c.What);
        const QString target = Disk.Folder() + QStringLiteral("/target.sql");
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(old), old.size());
        }
        // Room left for a few kilobytes only.
        {
            QFile filler(Disk.Folder() + QStringLiteral("/filler"));
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) {
            }
            filler.close();
            ASSERT_TRUE(filler.resize(filler.size() - 8 * 1024));
        }
        TSaveFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << FileErrorReason(f).toStdString();
        c.Write(f);
        EXPECT_FALSE(f.commit());
        EXPECT_EQ(FileErrorReason(f), kFull);
        EXPECT_TRUE(ContentOf(target) == old) << "the old file is byte-identical";
        EXPECT_EQ(Entries(Disk.Folder()), (QStringList{QStringLiteral("filler"), QStringLiteral("target.sql")}));
        QFile::remove(Disk.Folder() + QStringLiteral("/filler"));
        QFile::remove(target);
    }
    // The one routine that writes a whole file says the same.
    QString reason;
    EXPECT_TRUE(SaveFileBytes(Disk.Folder() + QStringLiteral("/small.sql"), "SELECT 1;\n", TFileAccess::Usual, &reason)) << reason.toStdString();
    EXPECT_FALSE(SaveFileBytes(Disk.Folder() + QStringLiteral("/large.sql"), Pattern(400 * 1024, 5), TFileAccess::Usual, &reason));
    EXPECT_EQ(reason, kFull);
    EXPECT_EQ(Entries(Disk.Folder()), QStringList{QStringLiteral("small.sql")});
}

TEST(FileWrite, ASaveThatFillsTheDiskFailsWithItsReasonAndLeavesTheOldFile)
{
    QTemporaryDir dir;
    TSmallDisk disk(dir.path() + QStringLiteral("/disk"), 64 * 1024);
    ASSERT_TRUE(disk.Ok()) << disk.Error().toStdString();
    SaveOntoAFullDisk(disk);
}

TEST(FileWrite, AFullDiskReadsTheSameUnderQtsJapaneseTexts)
{
    testsupport::TQtJapaneseTexts japanese;
    ASSERT_TRUE(japanese.Ok()) << testsupport::TQtJapaneseTexts::kMissing;
    QTemporaryDir dir;
    TSmallDisk disk(dir.path() + QStringLiteral("/disk"), 64 * 1024);
    ASSERT_TRUE(disk.Ok()) << disk.Error().toStdString();
    SaveOntoAFullDisk(disk);
}

// Qt's own QSaveFile, as the program used it: the commit renames a file the last flush wrote in
// part over the old one and reports success. This is what TSaveFile guards against.
TEST(FileWrite, QtsSaveFileCommitsWhatTheLastFlushWroteInPart)
{
    QTemporaryDir dir;
    TSmallDisk disk(dir.path() + QStringLiteral("/disk"), 64 * 1024);
    ASSERT_TRUE(disk.Ok()) << disk.Error().toStdString();
    const QString target = disk.Folder() + QStringLiteral("/target.sql");
    {
        QFile filler(disk.Folder() + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        filler.write(QByteArray(60 * 1024, 'f'));
    }
    QSaveFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Pattern(12 * 1024, 4));
    const bool committed = f.commit();
    EXPECT_TRUE(committed && QFileInfo(target).size() < 12 * 1024)
        << "Qt's QSaveFile no longer commits a short file: TSaveFile's own flush may go";
}

TEST(FileWrite, AReadOnlyFileSystemGivesItsReason)
{
    QTemporaryDir dir;
    TSmallDisk disk(dir.path() + QStringLiteral("/disk"), 64 * 1024);
    ASSERT_TRUE(disk.Ok()) << disk.Error().toStdString();
    const QString target = disk.Folder() + QStringLiteral("/kept.sql");
    ASSERT_TRUE(SaveFileBytes(target, "old", TFileAccess::Usual, nullptr));
    ASSERT_TRUE(disk.MakeReadOnly());
    QString reason;
    EXPECT_FALSE(SaveFileBytes(target, "new", TFileAccess::Usual, &reason));
    EXPECT_EQ(reason, QStringLiteral("読み取り専用のファイルシステムです"));
    TFileBeside beside(target);
    EXPECT_FALSE(beside.Create());
    EXPECT_EQ(beside.ErrorText(), QStringLiteral("読み取り専用のファイルシステムです"));
    EXPECT_EQ(ContentOf(target), QByteArray("old"));
}

// A save file is a device of its own over Qt's: what it writes reaches the target only
// through its commit. Closed or gone without one, or after a failed write, it leaves the old
// file and nothing beside it; written out of order (as the archive writer of workbooks seeks
// back to finish an entry's header) it holds the bytes where they were put.
TEST(FileWrite, ASaveFileReplacesItsTargetOnlyThroughItsCommit)
{
    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/kept.sql");
    ASSERT_TRUE(SaveFileBytes(target, "old", TFileAccess::Usual, nullptr));
    const struct {
        const char *what;
        std::function<void(std::unique_ptr<TSaveFile> &)> leave;
    } cases[] = {
        {"closed", [](std::unique_ptr<TSaveFile> &f) { f->close(); }},
        {"gone", [](std::unique_ptr<TSaveFile> &f) { f.reset(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto f = std::make_unique<TSaveFile>(target);
        ASSERT_TRUE(f->open(QIODevice::WriteOnly));
        EXPECT_EQ(f->write("new and longer"), 14);
        c.leave(f);
        EXPECT_EQ(ContentOf(target), QByteArray("old"));
        EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("kept.sql")});
    }
    TSaveFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_FALSE(f.isSequential());
    ASSERT_EQ(f.write("0123456789"), 10);
    ASSERT_TRUE(f.seek(2));
    ASSERT_EQ(f.write("ab"), 2);
    EXPECT_EQ(f.pos(), 4);
    ASSERT_TRUE(f.seek(10));
    ASSERT_EQ(f.write("!"), 1);
    EXPECT_EQ(f.size(), 11);
    ASSERT_TRUE(f.commit()) << FileErrorReason(f).toStdString();
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(ContentOf(target), QByteArray("01ab456789!"));
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("kept.sql")});
    EXPECT_FALSE(f.commit()) << "a second commit has nothing to commit";
}

// The file beside a target: the target stays until the commit, which keeps the permissions of
// the file it replaces (a new file gets the usual ones); a discard leaves the target alone; a
// link stays a link to the replaced file.
TEST(FileWrite, AFileBesideReplacesItsTargetOnlyOnCommit)
{
    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/backup.dmp");
    ASSERT_TRUE(SaveFileBytes(target, "older", TFileAccess::Usual, nullptr));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    {
        TFileBeside beside(target);
        ASSERT_TRUE(beside.Create());
        EXPECT_NE(beside.Path(), target);
        EXPECT_EQ(QFileInfo(beside.Path()).path(), dir.path());
        EXPECT_EQ(ModeOf(beside.Path()), 0640);
        QFile out(beside.Path());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("part of a new one");
        out.close();
        EXPECT_EQ(ContentOf(target), QByteArray("older"));
    } // discarded
    EXPECT_EQ(ContentOf(target), QByteArray("older"));
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("backup.dmp")});

    const QString link = dir.path() + QStringLiteral("/latest.dmp");
    ASSERT_TRUE(QFile::link(target, link));
    TFileBeside beside(link);
    ASSERT_TRUE(beside.Create());
    QFile out(beside.Path());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("newer");
    out.close();
    ASSERT_TRUE(beside.Commit()) << beside.ErrorText().toStdString();
    EXPECT_EQ(ContentOf(target), QByteArray("newer"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ModeOf(target), 0640);
    EXPECT_EQ(Entries(dir.path()), (QStringList{QStringLiteral("backup.dmp"), QStringLiteral("latest.dmp")}));
}

// The files of a run: a file continued keeps what it held before the run's parts, one replaced
// starts empty, a file opened again is continued; nothing reaches the targets before the commit,
// and a run given up (a full disk part way) leaves every target byte for byte.
TEST(FileWrite, TheFilesOfARunReplaceTheirTargetsTogetherOrNotAtAll)
{
    QTemporaryDir dir;
    TSmallDisk disk(dir.path() + QStringLiteral("/disk"), 128 * 1024);
    ASSERT_TRUE(disk.Ok()) << disk.Error().toStdString();
    const QString kept = disk.Folder() + QStringLiteral("/all.sql");
    const QString replaced = disk.Folder() + QStringLiteral("/one.sql");
    ASSERT_TRUE(SaveFileBytes(kept, "-- before\n", TFileAccess::Usual, nullptr));
    ASSERT_TRUE(SaveFileBytes(replaced, "-- old one\n", TFileAccess::Usual, nullptr));
    {
        TOutputFiles files;
        QString reason;
        for (int i = 0; i < 2; ++i) {
            auto a = files.Open(kept, true, &reason);
            ASSERT_TRUE(a) << reason.toStdString();
            a->write(QByteArray("part ") + QByteArray::number(i) + '\n');
            auto b = files.Open(replaced, false, &reason);
            ASSERT_TRUE(b) << reason.toStdString();
            b->write(QByteArray("one ") + QByteArray::number(i) + '\n');
        }
        EXPECT_EQ(ContentOf(kept), QByteArray("-- before\n"));
        QString error;
        ASSERT_TRUE(files.Commit(&error)) << error.toStdString();
    }
    EXPECT_EQ(ContentOf(kept), QByteArray("-- before\npart 0\npart 1\n"));
    EXPECT_EQ(ContentOf(replaced), QByteArray("one 0\none 1\n"));

    const QByteArray keptBefore = ContentOf(kept), replacedBefore = ContentOf(replaced);
    {
        TOutputFiles files;
        QString reason;
        auto b = files.Open(replaced, false, &reason);
        ASSERT_TRUE(b) << reason.toStdString();
        b->write("one again\n");
        auto a = files.Open(kept, true, &reason);
        ASSERT_TRUE(a) << reason.toStdString();
        const QByteArray block = Pattern(16 * 1024, 6);
        bool failed = false;
        for (int i = 0; i < 20 && !failed; ++i)
            failed = a->write(block) != block.size();
        ASSERT_TRUE(failed) << "the disk never filled";
        EXPECT_EQ(FileErrorReason(*a), kFull);
    } // given up
    EXPECT_TRUE(ContentOf(kept) == keptBefore);
    EXPECT_TRUE(ContentOf(replaced) == replacedBefore);
    EXPECT_EQ(Entries(disk.Folder()), (QStringList{QStringLiteral("all.sql"), QStringLiteral("one.sql")}));
}

// Targets of one run whose paths differ only in letter case would be one file where the file
// system does not tell case apart: the later one gets a name of its own ("%2", "%3" before
// the extension; after the name when it has none), the same target the same file at every
// open, and an exactly repeated target stays one file. Before, "T.SQL" and "t.SQL" were
// written to one file on such a file system (the second over the first, or into it).
TEST(FileWrite, TargetsOfARunThatDifferOnlyInCaseGetFilesOfTheirOwn)
{
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/out/");
    struct Case {
        const char *Target;
        const char *File;
        const char *Writes;
    };
    const Case cases[] = {
        {"S/TABLE/T.SQL", "S/TABLE/T.SQL", "upper\n"},
        {"S/TABLE/t.SQL", "S/TABLE/t%2.SQL", "lower\n"},
        {"s/TABLE/t.SQL", "s/TABLE/t%3.SQL", "other schema\n"},
        {"S/TABLE/T.SQL", "S/TABLE/T.SQL", "upper again\n"},
        {"S/TABLE/t.SQL", "S/TABLE/t%2.SQL", "lower again\n"},
        {"_GRANT.SQL", "_GRANT.SQL", "grant\n"},
        {"_grant.sql", "_grant%2.sql", "grant lower\n"},
        {"README", "README", "no extension\n"},
        {"readme", "readme%2", "no extension lower\n"},
        {".hidden", ".hidden", "dot first\n"},
        {".HIDDEN", ".HIDDEN%2", "dot first upper\n"},
    };
    TOutputFiles files;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Target);
        QString reason;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(base + QString::fromUtf8(c.Target)).absolutePath()));
        auto f = files.Open(base + QString::fromUtf8(c.Target), false, &reason);
        ASSERT_TRUE(f) << reason.toStdString();
        EXPECT_EQ(f->write(c.Writes), qint64(qstrlen(c.Writes)));
        EXPECT_EQ(files.FileOf(base + QString::fromUtf8(c.Target)), base + QString::fromUtf8(c.File));
    }
    EXPECT_EQ(files.Files(), (QStringList{base + "S/TABLE/T.SQL", base + "S/TABLE/t%2.SQL", base + "s/TABLE/t%3.SQL",
                                          base + "_GRANT.SQL", base + "_grant%2.sql", base + "README", base + "readme%2",
                                          base + ".hidden", base + ".HIDDEN%2"}));
    QString error;
    ASSERT_TRUE(files.Commit(&error)) << error.toStdString();
    EXPECT_EQ(ContentOf(base + "S/TABLE/T.SQL"), QByteArray("upper\nupper again\n"));
    EXPECT_EQ(ContentOf(base + "S/TABLE/t%2.SQL"), QByteArray("lower\nlower again\n"));
    EXPECT_EQ(ContentOf(base + "s/TABLE/t%3.SQL"), QByteArray("other schema\n"));
    EXPECT_FALSE(QFileInfo::exists(base + "S/TABLE/t.SQL"));
    EXPECT_EQ(ContentOf(base + "readme%2"), QByteArray("no extension lower\n"));
    // The rule the COPY window's check of its files uses too.
    EXPECT_EQ(FileNameKey(QStringLiteral("Ab.Dat"), true), FileNameKey(QStringLiteral("aB.dat"), true));
    EXPECT_NE(FileNameKey(QStringLiteral("Ab.Dat"), false), FileNameKey(QStringLiteral("aB.dat"), false));
}

TEST(FileWrite, PrivateFoldersAreMadeOnlyWhereMissing)
{
    QTemporaryDir dir;
    const QString named = dir.path() + QStringLiteral("/named");
    ASSERT_TRUE(QDir().mkpath(named));
    ASSERT_EQ(::chmod(QFile::encodeName(named).constData(), 0755), 0);
    ASSERT_TRUE(MakePrivateFolder(named + QStringLiteral("/a/b")));
    EXPECT_EQ(ModeOf(named), 0755);
    EXPECT_EQ(ModeOf(named + QStringLiteral("/a")), 0700);
    EXPECT_EQ(ModeOf(named + QStringLiteral("/a/b")), 0700);
    ASSERT_TRUE(SaveFileBytes(named + QStringLiteral("/file"), "x", TFileAccess::Usual, nullptr));
    QString reason;
    EXPECT_FALSE(MakePrivateFolder(named + QStringLiteral("/file/c"), &reason));
    EXPECT_EQ(reason, QStringLiteral("パスの途中にフォルダーではないものがあります"));
}

} // namespace

// ---- the program's own files in a folder every local user can write --------------------------

using testsupport::TSharedFolder;

// What another user put at a name of the program's files is refused by name, and nothing
// outside the folder changes: a link is never written through (Qt's QSaveFile wrote beside the
// file it names and moved the text over the user's notes, made 0600), another user's file is
// neither read nor replaced, a pipe is never waited on. A file of the user's own is written
// as a new 0600 file whatever the umask, and read within its bound.
TEST(FileWrite, OwnFilesInASharedFolderRefuseWhatAnotherUserPlanted)
{
    struct Case {
        const char *what;
        std::function<void(const TSharedFolder &)> plant;
        const char *refusal; // in the reason, after the file's path
    };
    const Case cases[] = {
        {"a link to the user's notes", [](const TSharedFolder &s) { s.PlantLink(QStringLiteral("SQLLOG1.SQL")); }, " はシンボリックリンクのため"},
        {"another user's file", [](const TSharedFolder &s) { s.PlantFile(QStringLiteral("SQLLOG1.SQL"), "theirs\n"); },
         " は他のユーザー nobody (UID 65534) のファイルのため"},
        {"a pipe", [](const TSharedFolder &s) { ASSERT_EQ(::mkfifo(QFile::encodeName(s.In(QStringLiteral("SQLLOG1.SQL"))).constData(), 0666), 0); },
         " は通常のファイルではないため"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TSharedFolder s;
        c.plant(s);
        const QString path = s.In(QStringLiteral("SQLLOG1.SQL"));
        QString reason;
        EXPECT_FALSE(SaveOwnFile(path, "SELECT 'Secret'\r\n", &reason));
        EXPECT_TRUE(reason.startsWith(path + QString::fromUtf8(c.refusal))) << reason.toStdString();
        QByteArray read = "untouched";
        reason.clear();
        EXPECT_EQ(ReadOwnFile(path, 1 << 20, read, &reason), TOwnRead::Refused);
        EXPECT_TRUE(read.isEmpty());
        EXPECT_TRUE(reason.startsWith(path + QString::fromUtf8(c.refusal))) << reason.toStdString();
        EXPECT_EQ(s.NotesNow(), TSharedFolder::NotesText());
        EXPECT_EQ(s.NotesMode(), 0644);
        EXPECT_EQ(QDir(s.Shared).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("SQLLOG1.SQL")})
            << "nothing left beside it";
    }

    // The user's own file: replaced by a new one, 0600 under umask 0.
    TSharedFolder s;
    const QString own = s.In(QStringLiteral("SQLLOG2.SQL"));
    const mode_t umask = ::umask(0);
    EXPECT_TRUE(SaveOwnFile(own, "first", nullptr));
    EXPECT_TRUE(SaveOwnFile(own, "second", nullptr));
    ::umask(umask);
    EXPECT_EQ(ContentOf(own), QByteArray("second"));
    EXPECT_EQ(ModeOf(own), 0600);
    EXPECT_EQ(Entries(s.Shared), QStringList{QStringLiteral("SQLLOG2.SQL")});
    QByteArray read;
    EXPECT_EQ(ReadOwnFile(own, 6, read, nullptr), TOwnRead::Read);
    EXPECT_EQ(read, QByteArray("second"));
    EXPECT_EQ(ReadOwnFile(s.In(QStringLiteral("missing")), 6, read, nullptr), TOwnRead::Missing);
}

// A file larger than the bound is refused, or read to the bound when the caller takes a head
// (a damaged index of any size read quickly); never read whole.
TEST(FileWrite, OwnFilesAreReadWithinABound)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(qint64(64) << 20)); // 64 MiB of zeros, sparse
    f.close();
    QByteArray bytes;
    QString reason;
    EXPECT_EQ(ReadOwnFile(path, 1024, bytes, &reason), TOwnRead::Refused);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(reason.contains(QStringLiteral("読み込める大きさ (1024 バイト) を超える"))) << reason.toStdString();
    EXPECT_TRUE(reason.startsWith(path)) << reason.toStdString();
    bool beyond = false;
    EXPECT_EQ(ReadOwnFile(path, 1024, bytes, &reason, &beyond), TOwnRead::Read);
    EXPECT_TRUE(beyond);
    EXPECT_EQ(bytes.size(), 1024);
    EXPECT_EQ(ReadOwnFile(path, qint64(64) << 20, bytes, &reason, &beyond), TOwnRead::Read);
    EXPECT_FALSE(beyond);
    EXPECT_EQ(bytes.size(), qint64(64) << 20);
}

// The one writer in a shared folder (mode 1777) where another user planted something at the
// target's name, for every way the program writes a file: nothing is written through what
// was planted (the user's notes keep their text and mode, a dangling link's target never
// comes to be), the reason names what was planted, and nothing is left beside it. The user's
// own link is refused there too: in a folder others may write it is no more trusted.
TEST(FileWrite, NoWriterFollowsWhatAnotherUserPlantedInASharedFolder)
{
    using testsupport::TSharedFolder;
    struct Plant {
        const char *what;
        std::function<void(const TSharedFolder &, const QString &)> plant;
        QString target;  // the name written, in the shared folder
        QString named;   // the name the reason begins with
        const char *why; // after it
    };
    const QString other = QStringLiteral(" は他のユーザー nobody (UID 65534) の");
    const Plant plants[] = {
        {"another user's link to the notes", [](const TSharedFolder &s, const QString &n) { s.PlantLink(n); },
         QStringLiteral("SQL.xlsx"), QStringLiteral("SQL.xlsx"), "シンボリックリンクのため"},
        {"another user's dangling link", [](const TSharedFolder &s, const QString &n) { s.PlantDanglingLink(n); },
         QStringLiteral("SQL.xlsx"), QStringLiteral("SQL.xlsx"), "シンボリックリンクのため"},
        {"the user's own link in the shared folder", [](const TSharedFolder &s, const QString &n) { s.PlantOwnLink(n); },
         QStringLiteral("SQL.xlsx"), QStringLiteral("SQL.xlsx"), " は他のユーザーも書き込めるフォルダにあるシンボリックリンクのため"},
        {"another user's file", [](const TSharedFolder &s, const QString &n) { s.PlantFile(n, "theirs\n"); },
         QStringLiteral("SQL.xlsx"), QStringLiteral("SQL.xlsx"), "ファイルのため"},
        {"another user's link to a folder on the way",
         [](const TSharedFolder &s, const QString &) { s.PlantFolderLink(QStringLiteral("out")); },
         QStringLiteral("out/notes.txt"), QStringLiteral("out"), "シンボリックリンクのため"},
    };
    struct Writer {
        const char *what;
        std::function<QString(const QString &)> write; // the reason of the refusal; empty when it wrote
    };
    const Writer writers[] = {
        {"SaveFileBytes", [](const QString &t) {
             QString reason;
             return SaveFileBytes(t, "SELECT 'secret';\n", TFileAccess::Usual, &reason) ? QString() : reason;
         }},
        {"TSaveFile", [](const QString &t) {
             TSaveFile f(t, TFileAccess::Private);
             if (f.open(QIODevice::WriteOnly) && f.write("book") == 4 && f.commit())
                 return QString();
             return FileErrorReason(f);
         }},
        {"TFileBeside (a child program's file)", [](const QString &t) {
             TFileBeside f(t);
             if (!f.Create())
                 return f.ErrorText();
             QFile out(f.Path());
             out.open(QIODevice::WriteOnly);
             out.write("dump");
             out.close();
             return f.Commit() ? QString() : f.ErrorText();
         }},
        {"TOutputFiles (a script output)", [](const QString &t) {
             TOutputFiles files;
             QString reason;
             {
                 const std::unique_ptr<TAppendFile> f = files.Open(t, true, &reason);
                 if (!f)
                     return reason;
                 f->write("CREATE TABLE t ();\n");
             }
             return files.Commit(&reason) ? QString() : reason;
         }},
        {"SaveOwnFile", [](const QString &t) {
             QString reason;
             return SaveOwnFile(t, "SELECT 1\r\n", &reason) ? QString() : reason;
         }},
        {"WriteTargetRefusal (a folder pg_dump makes)", [](const QString &t) { return WriteTargetRefusal(t); }},
    };
    for (const Plant &p : plants)
        for (const Writer &w : writers) {
            SCOPED_TRACE(std::string(p.what) + " / " + w.what);
            TSharedFolder s;
            p.plant(s, p.target);
            const QStringList planted = s.Names();
            const QString reason = w.write(s.In(p.target));
            const QString named = s.In(p.named);
            // SaveOwnFile refuses any link at its name, in the words of the program's own files.
            const bool ownFile = std::string(w.what) == "SaveOwnFile" && p.target == p.named && std::string(p.what) != "another user's file";
            if (ownFile)
                EXPECT_TRUE(reason.startsWith(named + QStringLiteral(" はシンボリックリンクのため、読み書きしません。"))) << reason.toStdString();
            else if (QString::fromUtf8(p.why).startsWith(u' '))
                EXPECT_TRUE(reason.startsWith(named + QString::fromUtf8(p.why))) << reason.toStdString();
            else
                EXPECT_TRUE(reason.startsWith(named + other + QString::fromUtf8(p.why))) << reason.toStdString();
            testsupport::ExpectNothingWrittenThrough(s, planted);
        }
}

// The user's own link in a folder of the user's is followed as it always was, by every writer:
// the file it names takes the new content and the link stays.
TEST(FileWrite, TheUsersOwnLinkInTheUsersOwnFolderIsFollowed)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.sql"));
    const QString link = dir.filePath(QStringLiteral("link.sql"));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(SaveFileBytes(link, "first", TFileAccess::Usual, nullptr));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ContentOf(real), QByteArray("first"));
    TOutputFiles files;
    QString reason;
    {
        const std::unique_ptr<TAppendFile> f = files.Open(link, true, &reason);
        ASSERT_TRUE(f) << reason.toStdString();
        f->write(" and more");
    }
    ASSERT_TRUE(files.Commit(&reason)) << reason.toStdString();
    EXPECT_EQ(ContentOf(real), QByteArray("first and more"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(WriteTargetPath(link), real);
    // A program's own file is never a link, wherever it is.
    EXPECT_FALSE(SaveOwnFile(link, "x", &reason));
    EXPECT_TRUE(reason.startsWith(link + QStringLiteral(" はシンボリックリンクのため"))) << reason.toStdString();
    EXPECT_EQ(Entries(dir.path()), (QStringList{QStringLiteral("link.sql"), QStringLiteral("real.sql")}));
}

// Every file the program writes goes through the one writer: in the program's sources no file is
// opened for writing but a TSaveFile or a TAppendFile of the writer's (the open of a name of the
// user's checked against each such object's declaration in its file), and the few other ways
// that make or fill a file each have their reason here. A new way of writing a file fails this
// test until it goes through the writer or states its reason.
TEST(FileWrite, EveryFileTheProgramWritesGoesThroughTheOneWriter)
{
    const QString root = QStringLiteral(VANTOR_SOURCE_DIR);
    ASSERT_TRUE(QFileInfo(root + QStringLiteral("/platform/file_write.cpp")).isFile()) << root.toStdString();
    // (file, text on the line): why it is no write of a file the user or the program names.
    const QList<QPair<QString, QString>> allowed = {
        {QStringLiteral("platform/settingsstore.cpp"), QStringLiteral("O_RDWR | O_CREAT | O_NOFOLLOW")},      // the lock file, never a link
        {QStringLiteral("modules/zip/zip_quazip.cpp"), QStringLiteral("FEntry->open(QIODevice::WriteOnly")}, // an entry inside the archive
        {QStringLiteral("platform/childoutput.cpp"), QStringLiteral("setStandardOutputFile(QProcess::nullDevice())")},
        {QStringLiteral("controls/fprint.cpp"), QStringLiteral("setOutputFileName(pdfFile->Path())")}, // the writer's file beside
        {QStringLiteral("main/startup_mark.h"), QStringLiteral("QIODevice::WriteOnly | QIODevice::Truncate")}, // the benchmark's mark
        {QStringLiteral("platform/file_error.cpp"), QStringLiteral("\"QSaveFile\"")},                        // Qt's texts, read
    };
    static const QRegularExpression writes(QStringLiteral(
        "QSaveFile|QIODevice::(WriteOnly|ReadWrite|Append)|QFile::(WriteOnly|ReadWrite|Append)|O_WRONLY|O_RDWR|O_CREAT|"
        "fopen\\(|ofstream|QFile::copy\\(|setOutputFileName\\(|setStandardOutputFile\\("));
    static const QRegularExpression opened(QStringLiteral("(\\w+)(\\.|->)open\\((QIODevice::|QFile::)"));
    QStringList found;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = path.mid(root.size() + 1);
        if (name.startsWith(QLatin1String("platform/file_write.")))
            continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString line = lines.at(i).trimmed();
            if (line.startsWith(QLatin1String("//")) || !writes.match(line).hasMatch())
                continue;
            bool ok = false;
            for (const auto &a : allowed)
                ok |= name == a.first && line.contains(a.second);
            // An open of one of the writer's own devices.
            const QRegularExpressionMatch m = opened.match(line);
            if (m.hasMatch()) {
                const QString var = m.captured(1);
                for (const char *type : {"TSaveFile ", "TAppendFile "})
                    ok |= text.contains(QString::fromLatin1(type) + var + u'(')
                          || text.contains(QStringLiteral("std::unique_ptr<%1> %2").arg(QString::fromLatin1(type).trimmed(), var));
            }
            if (!ok)
                found << QStringLiteral("%1:%2: %3").arg(name).arg(i + 1).arg(line);
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

// The files the program keeps for itself are private to the user: each is written 0600 by the
// routine the program writes it with, and the folders the program makes for them are 0700.
// A folder that was already there (a shared temporary folder the user named) keeps its mode,
// an older file of the program's written 0644 becomes 0600 when it is written again, and a
// file the user saves where they choose gets the usual permissions.
#include "analysis/stat_snapshot.h"
#include "browser/flogon.h"
#include "core/kdhistoryindex.h"
#include "core/kdreg.h"
#include "core/kdsqlhistory.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/kdsub_start.h"
#include "core/kdusercmd.h"
#include "core/kdworkspace.h"
#include "core/kdxlsdef.h"
#include "platform/settingsstore.h"
#include "transfer/datagen_settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

// The mode bits of a file or folder; -1 when it is missing.
int ModeOf(const QString &Path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(Path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QString Octal(int Mode)
{
    return Mode < 0 ? QStringLiteral("missing") : QString::number(Mode, 8);
}

// The program's folders in a fresh home: the settings folder and the data folder do not exist
// yet, so that the program makes them.
class PrivateFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FOldConfig = qgetenv("VANTOR_CONFIG_DIR");
        FOldData = qgetenv("XDG_DATA_HOME");
        qputenv("VANTOR_CONFIG_DIR", (Home() + QStringLiteral("/config/vantor")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (Home() + QStringLiteral("/share")).toLocal8Bit());
        qputenv("VANTOR_MACHINE_CONFIG", (FDir.path() + QStringLiteral("/machine.conf")).toLocal8Bit());
        InitializeSharedUnit();
        ResetAllOptions();
    }
    void TearDown() override
    {
        FinalizeSharedUnit();
        qputenv("VANTOR_CONFIG_DIR", FOldConfig);
        qputenv("XDG_DATA_HOME", FOldData);
        qunsetenv("VANTOR_MACHINE_CONFIG");
        InitializeSharedUnit();
        ResetAllOptions();
    }
    QString Home() const { return FDir.path() + QStringLiteral("/home"); }

    QTemporaryDir FDir;
    QByteArray FOldConfig;
    QByteArray FOldData;
};

struct PrivateFile {
    const char *What;
    std::function<void()> Write;            // writes it through the program's routine
    std::function<QString()> Path;          // where it lands
    std::function<QStringList()> MadeFolders; // the folders the program had to make for it
};

TEST_F(PrivateFilesTest, EveryFileTheProgramKeepsForItselfIs0600InFoldersItMade0700)
{
    // The data folder and the folders above it that were missing are made at start-up.
    for (const QString &folder : {AppDataFolder(), QFileInfo(AppDataFolder()).path(), Home()})
        EXPECT_EQ(Octal(ModeOf(folder)), QStringLiteral("700")) << folder.toStdString();
    QString snapshot;
    const QList<PrivateFile> files = {
        {"settings", [] { ASSERT_TRUE(SaveSettings().isEmpty()); },
         [] { return settings::SettingsStore::userFilePath(); },
         [] { return QStringList{settings::SettingsStore::userFolder(), QFileInfo(settings::SettingsStore::userFolder()).path()}; }},
        {"settings lock", [] {}, [] { return settings::SettingsStore::userFilePath() + QStringLiteral(".lock"); },
         [] { return QStringList(); }},
        {"connection list with a stored password (in the settings)",
         [] {
             const TLogonFields fields{QStringLiteral("u"), QStringLiteral("secret"), QStringLiteral("h"),
                                       QStringLiteral("5432"), QStringLiteral("db"), QStringLiteral("s"), QString()};
             SaveConnectionList(SharedRegistry(), {}, fields, true, true);
             ASSERT_EQ(LoadConnectionList(SharedRegistry()).size(), 1);
         },
         [] { return settings::SettingsStore::userFilePath(); }, [] { return QStringList(); }},
        {"work space (in the settings)",
         [] {
             TkdWorkSpace entry;
             entry.ObjectType = 45;
             entry.Title = QStringLiteral("t (s)");
             entry.Schema = QStringLiteral("s");
             entry.ObjectName = QStringLiteral("t");
             entry.Connect = QStringLiteral("db");
             WorkSpaceStore() = {entry};
             SaveWorkSpace();
         },
         [] { return settings::SettingsStore::userFilePath(); }, [] { return QStringList(); }},
        {"SQL history entry",
         [] {
             ASSERT_EQ(TSQLHistory::Global().Record(QStringLiteral("CREATE ROLE r PASSWORD 'secret'\r\n")),
                       TSQLHistory::TRecordResult::Recorded);
         },
         [] { return TempFolder() + QStringLiteral("SQLLOG1.SQL"); }, [] { return QStringList{TempFolder()}; }},
        {"SQL history index", [] {}, [] { return TempFolder() + QStringLiteral("SQLLOG.IDX"); }, [] { return QStringList(); }},
        {"SQL history index at exit",
         [] { ASSERT_TRUE(SaveSQLHistoryIndex(TempFolder() + QStringLiteral("SQLLOG.IDX"), {QStringLiteral("SQLLOG1.SQL")}, TFileEncoding::Utf8)); },
         [] { return TempFolder() + QStringLiteral("SQLLOG.IDX"); }, [] { return QStringList(); }},
        {"WHERE history of a table",
         [] { SaveWhereHistory(QStringLiteral("s"), QStringLiteral("t"), {QStringLiteral("pw = 'secret'")}); },
         [] { return WhereHistoryFile(TempFolder(), QStringLiteral("s"), QStringLiteral("t")); }, [] { return QStringList(); }},
        {"column widths of a table",
         [] {
             SaveIniSection(TableIniFile(TempFolder(), QStringLiteral("s"), QStringLiteral("u")), QStringLiteral("V"),
                            {{QStringLiteral("a"), QStringLiteral("80")}}, TFileEncoding::Utf8);
         },
         [] { return TableIniFile(TempFolder(), QStringLiteral("s"), QStringLiteral("u")); }, [] { return QStringList(); }},
        {"user command",
         [] {
             TUserCommand command;
             command.Seq = 1;
             command.Name = QStringLiteral("cmd1");
             WriteUserCommandFile(UserCommandFolder() + QStringLiteral("cmd1.cmd"), command);
         },
         [] { return UserCommandFolder() + QStringLiteral("cmd1.cmd"); }, [] { return QStringList{UserCommandFolder()}; }},
        {"Excel definition", [] { WriteXlsDefFile(XlsDefPath(QStringLiteral("def1")), TXlsDef{}); },
         [] { return XlsDefPath(QStringLiteral("def1")); }, [] { return QStringList{XlsDefFolder()}; }},
        {"test-data generator settings",
         [] { ASSERT_TRUE(SaveSettings(QStringLiteral("s"), QStringLiteral("t"), TDataGenOptions{}, {})); },
         [] { return SettingsFileName(QStringLiteral("s"), QStringLiteral("t")); }, [] { return QStringList{DataGenFolder()}; }},
        {"statistics snapshot",
         [&] {
             snapshot = WriteSnapshot({QStringLiteral("h:5432"), QStringLiteral("db")}, {{QStringLiteral("a"), QStringLiteral("1")}}, QDateTime::currentDateTime(), QString());
         },
         [&] { return snapshot; }, [] { return QStringList{SnapshotFolder()}; }},
    };

    for (const PrivateFile &f : files) {
        SCOPED_TRACE(f.What);
        const QStringList folders = f.MadeFolders();
        for (const QString &folder : folders)
            ASSERT_FALSE(QFileInfo::exists(folder)) << "made by the program: " << folder.toStdString();
        f.Write();
        EXPECT_EQ(Octal(ModeOf(f.Path())), QStringLiteral("600")) << f.Path().toStdString();
        for (const QString &folder : folders)
            EXPECT_EQ(Octal(ModeOf(folder)), QStringLiteral("700")) << folder.toStdString();
    }
}

// A history written 0644 by an earlier release: the index becomes 0600 when the program writes
// it again, and so does the entry it records; a shared temporary folder the user named keeps its
// own mode while the files the program puts there are 0600. (An entry file the index does not
// list is never written over, so the older entry is listed here as the program's own.)
TEST_F(PrivateFilesTest, AnOlderFileIsMadePrivateAndAFolderTheUserNamedKeepsItsMode)
{
    const QString shared = FDir.path() + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    TkdOption::Global().TempDir = shared;
    const QString entry = TempFolder() + QStringLiteral("SQLLOG1.SQL");
    const QString index = TempFolder() + QStringLiteral("SQLLOG.IDX");
    for (const QString &path : {entry, index}) {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        if (path == index)
            old.write("SQLLOG1.SQL\r\n");
        old.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    }
    ASSERT_EQ(TSQLHistory::Global().Record(QStringLiteral("ALTER ROLE r PASSWORD 'secret'\r\n")), TSQLHistory::TRecordResult::Recorded);
    EXPECT_EQ(Octal(ModeOf(TSQLHistory::Global().FilePath(0))), QStringLiteral("600"));
    EXPECT_EQ(Octal(ModeOf(index)), QStringLiteral("600"));
    EXPECT_EQ(Octal(ModeOf(shared)), QStringLiteral("1777"));
}

// A file the user saves where they choose gets the usual permissions (0666 less the umask), and
// one saved over keeps the permissions it had.
TEST_F(PrivateFilesTest, AFileTheUserSavesKeepsTheUsualPermissions)
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const QString saved = FDir.path() + QStringLiteral("/saved.sql");
    WriteTextFile(saved, QStringLiteral("SELECT 1"), TFileEncoding::Utf8, false);
    EXPECT_EQ(Octal(ModeOf(saved)), Octal(0666 & ~int(mask)));
    ASSERT_EQ(::chmod(QFile::encodeName(saved).constData(), 0664), 0);
    WriteTextFile(saved, QStringLiteral("SELECT 2"), TFileEncoding::Utf8, false);
    EXPECT_EQ(Octal(ModeOf(saved)), QStringLiteral("664"));
}

} // namespace

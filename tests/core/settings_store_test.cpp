// The settings file: value kinds, names, order, the text form, corrupt files, two writers
// on one file and a writer killed in the middle of its writes.
#include "settings_fixture.h"
#include "support/peak_memory.h"
#include "support/qstring_printer.h"
#include "support/test_child.h"
#include "support/unreadable_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <sys/stat.h>

using settings::SettingsStore;
using settings::Value;
using settings::ValueType;

namespace {

// Exercises SettingsStore mostly by writing through one instance and reading through a second on
// the same file, so that the compared values have been through the disk. Some tests go one level
// up, through LoadSettings and SaveSettings, to see which options and warnings a corrupt file
// leads to. The failure tests damage, link, enlarge or lock away the file, then check the warning,
// the values served and what lies in the folder. For writers that compete or are killed, the test
// program starts itself again as a child and passes it file, mode and tag in environment
// variables.
const QString kKey = QStringLiteral("\\Software\\Tarnwell\\ZUMAQ");

// Gives the permission bits of the file, following a link to its target. A file that cannot be
// examined gives -1, which equals no mode, so a comparison with an expected mode fails.
int FileMode(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type, which st_mode carries in its higher bits.
    return st.st_mode & 0777;
}

} // namespace

// Adds nothing to the fixture. It gives these tests a suite name of their own.
class SettingsStoreTest : public FreshSettingsTest {};

TEST_F(SettingsStoreTest, KindsNamesAndOrderSurviveAReopen)
{
    // The folder "a" does not exist yet, so the first write has to create it too.
    const QString file = Folder() + QStringLiteral("/a/settings.conf");
    struct Case {
        QString name;
        Value value;
    };
    // The texts and names hold the characters that the file format uses itself: quotes,
    // backslashes, line ends and the equals sign. Big lies above the signed 32-bit range, and the
    // empty text, the empty bytes and the empty name must each come back as present, not as
    // missing.
    const QList<Case> cases = {
        {QStringLiteral("Text"), Value::fromString(QStringLiteral("日本語 \"quoted\" back\\slash"))},
        {QStringLiteral("Lines"), Value::fromString(QStringLiteral("one\r\ntwo\r\n\ttab\x01"))},
        {QStringLiteral("Empty"), Value::fromString(QString())},
        {QStringLiteral("Big"), Value::fromDWord(0xFF000008u)},
        {QStringLiteral("Zero"), Value::fromDWord(0)},
        {QStringLiteral("Bytes"), Value::fromBinary(QByteArray("\x00\x01\xfe\xff", 4))},
        {QStringLiteral("NoBytes"), Value::fromBinary(QByteArray())},
        {QStringLiteral("name \"with\" = and \\"), Value::fromString(QStringLiteral("x"))},
        {QString(), Value::fromString(QStringLiteral("unnamed"))},
    };
    {
        // The inner block ends this store before the next one opens the file, so the values below
        // can only come from the disk.
        SettingsStore store(file);
        for (const Case &c : cases)
            ASSERT_TRUE(store.setValue(kKey, c.name, c.value)) << qPrintable(store.lastError());
    }
    SettingsStore again(file);
    QStringList names;
    for (const Case &c : cases) {
        names += c.name;
        const auto v = again.value(kKey, c.name);
        ASSERT_TRUE(v.has_value()) << qPrintable(c.name);
        EXPECT_EQ(*v, c.value) << qPrintable(c.name);
    }
    EXPECT_EQ(again.valueNames(kKey), names);  // order of first writing
    EXPECT_TRUE(again.takeWarnings().isEmpty());
}

TEST_F(SettingsStoreTest, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    SettingsStore store(ConfigFile());
    ASSERT_TRUE(store.setValue(kKey, QStringLiteral("TreeSort"), Value::fromDWord(1)));
    // Both the key path and the value name differ in case from the first write, and the call must
    // still hit the same entry.
    ASSERT_TRUE(store.setValue(QStringLiteral("\\software\\TARNWELL\\zumaq"), QStringLiteral("TREESORT"),
                               Value::fromDWord(2)));
    // One name with the first spelling is left, now holding the second value, 2. The key keeps its
    // first spelling in the same way.
    EXPECT_EQ(store.valueNames(kKey), QStringList{QStringLiteral("TreeSort")});
    EXPECT_EQ(store.value(kKey, QStringLiteral("treesort"))->dword, 2u);
    EXPECT_EQ(store.subKeys(QStringLiteral("\\Software")), QStringList{QStringLiteral("Tarnwell")});
}

TEST_F(SettingsStoreTest, SubkeysAreListedSortedAndDeleteTakesTheirChildren)
{
    SettingsStore store(ConfigFile());
    // Created out of order and in mixed case. A plain byte order would give B2, C, a, b, while the
    // expected list ignores case.
    for (const char *k : {"b", "C", "a", "B2"})
        ASSERT_TRUE(store.createKey(kKey + QStringLiteral("\\") + QLatin1String(k)));
    // Makes two levels below a in one call. The middle key, deep, has no value of its own, yet it
    // must exist and go away with a.
    ASSERT_TRUE(store.setValue(kKey + QStringLiteral("\\a\\deep\\deeper"), QStringLiteral("v"),
                               Value::fromDWord(1)));
    EXPECT_EQ(store.subKeys(kKey), (QStringList{"a", "b", "B2", "C"}));

    // The capital A must find the key created as a.
    ASSERT_TRUE(store.deleteKey(kKey + QStringLiteral("\\A")));
    EXPECT_FALSE(store.keyExists(kKey + QStringLiteral("\\a\\deep")));
    EXPECT_EQ(store.subKeys(kKey), (QStringList{"b", "B2", "C"}));
    EXPECT_FALSE(store.deleteKey(kKey + QStringLiteral("\\a")));  // already gone

    // A fresh store shows that the deletion reached the file and not just the memory of the first
    // store.
    SettingsStore again(ConfigFile());
    EXPECT_EQ(again.subKeys(kKey), (QStringList{"b", "B2", "C"}));
}

TEST_F(SettingsStoreTest, KeyNamesWithSpecialCharactersSurvive)
{
    // Database names become key names (object-tree filter per database).
    const QString odd = QStringLiteral("db]%[x\ty 日本");
    SettingsStore store(ConfigFile());
    // A key is written as a header in square brackets, so a bracket within the name must not end
    // or start one. The tab, the percent sign and the Japanese letters have to come back unchanged
    // as well.
    ASSERT_TRUE(store.setValue(kKey + QStringLiteral("\\OBJECTTREE\\") + odd, QStringLiteral("v"),
                               Value::fromString(QStringLiteral("1"))));
    SettingsStore again(ConfigFile());
    EXPECT_EQ(again.subKeys(kKey + QStringLiteral("\\OBJECTTREE")), QStringList{odd});
    EXPECT_TRUE(again.takeWarnings().isEmpty());
}

TEST_F(SettingsStoreTest, FileIsReadableTextWithPrivateModes)
{
    SettingsStore store(ConfigFile());
    ASSERT_TRUE(store.setValue(kKey, QStringLiteral("DateFormat"), Value::fromString(QStringLiteral("yyyy/MM/dd"))));
    ASSERT_TRUE(store.setValue(kKey, QStringLiteral("SQLBuf"), Value::fromDWord(32)));
    ASSERT_TRUE(store.setValue(kKey + QStringLiteral("\\PERFORM"), QStringLiteral("LastAutoSave"),
                               Value::fromBinary(QByteArray(8, '\0'))));
    // The store is still open here: outside a transaction a value is in the file by the time
    // setValue returns.
    const QString text = FileText();
    // Backslashes stand single in a key header. Dwords are written as eight hexadecimal digits, so
    // 32 becomes 00000020, and bytes as pairs with commas between them.
    EXPECT_TRUE(text.contains(QStringLiteral("[\\Software\\Tarnwell\\ZUMAQ]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"DateFormat\"=\"yyyy/MM/dd\"\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"SQLBuf\"=dword:00000020\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"LastAutoSave\"=hex:00,00,00,00,00,00,00,00\n")));
    // Nobody but the owner may read the file or enter its folder.
    EXPECT_EQ(FileMode(ConfigFile()), 0600);
    EXPECT_EQ(FileMode(QFileInfo(ConfigFile()).absolutePath()), 0700);
}

// settings.conf kept as a link to a copy among the user's dotfiles (the link relative or
// absolute, the copy there or not yet): every write reaches the copy the link names, written
// whole beside it and renamed over it, and the link stays a link; nothing is left beside either.
// Before, the first write put a plain file in the link's place and the copy went stale.
TEST_F(SettingsStoreTest, ASettingsFileThatIsALinkIsWrittenThroughToTheFileItNames)
{
    const struct {
        const char *what;
        bool relative;
        bool copyThere;
    } cases[] = {{"an absolute link to a copy", false, true}, {"a relative link to a copy", true, true}, {"a link to a copy not made yet", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, so no link or copy of an earlier case is met.
        QTemporaryDir home;
        ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("dotfiles"))));
        ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("config"))));
        const QString copy = home.filePath(QStringLiteral("dotfiles/settings.conf"));
        const QString file = home.filePath(QStringLiteral("config/settings.conf"));
        // The copy is made through a store of its own, which is closed before the link is used.
        // Its value must outlive the writes through the link.
        if (c.copyThere) {
            SettingsStore first(copy);
            ASSERT_TRUE(first.setValue(kKey, QStringLiteral("Old"), Value::fromString(QStringLiteral("kept"))));
        }
        // A relative target is resolved from the folder of the link, here config, hence the step
        // up. In the last case the target does not exist, and making the link still succeeds.
        ASSERT_TRUE(QFile::link(c.relative ? QStringLiteral("../dotfiles/settings.conf") : copy, file));
        {
            SettingsStore store(file);
            ASSERT_TRUE(store.setValue(kKey, QStringLiteral("New"), Value::fromString(QStringLiteral("written"))))
                << qPrintable(store.lastError());
            // The second write shows that the link still leads to the copy after the first write
            // has put a new file in its place.
            ASSERT_TRUE(store.setValue(kKey, QStringLiteral("Next"), Value::fromDWord(7))) << qPrintable(store.lastError());
        }
        EXPECT_TRUE(QFileInfo(file).isSymLink()) << "the link was replaced by a plain file";
        // Read by the path of the copy, not through the link, so a file written in the wrong place
        // would be noticed.
        SettingsStore reread(copy);
        // The optional itself is compared, so a missing value fails the check instead of being
        // dereferenced.
        EXPECT_EQ(reread.value(kKey, QStringLiteral("New")), Value::fromString(QStringLiteral("written")));
        EXPECT_EQ(reread.value(kKey, QStringLiteral("Next")), Value::fromDWord(7));
        if (c.copyThere)
            EXPECT_EQ(reread.value(kKey, QStringLiteral("Old")), Value::fromString(QStringLiteral("kept")));
        EXPECT_EQ(FileMode(copy), 0600);
        for (const char *folder : {"dotfiles", "config"}) {
            // Hidden and special entries are listed too, so that a forgotten temporary file cannot
            // escape the check.
            QStringList files = QDir(home.filePath(QLatin1String(folder))).entryList(QDir::Files | QDir::Hidden | QDir::System);
            // A lock file may stay in either folder, so it is taken out before the comparison.
            // Where there is none, this does nothing.
            files.removeAll(QStringLiteral("settings.conf.lock"));
            EXPECT_EQ(files, QStringList{QStringLiteral("settings.conf")}) << folder;
        }
    }
}

TEST_F(SettingsStoreTest, HandEditedFileIsRead)
{
    // The fixture sets the path but does not make the folder, and WriteFile needs it to be there.
    QDir().mkpath(QFileInfo(ConfigFile()).absolutePath());
    // Mixes what an editor may leave behind: a byte order mark, both kinds of line end,
    // indentation, spaces around the equals sign, both comment characters and a dword with fewer
    // than eight digits.
    WriteFile(ConfigFile(), "\xEF\xBB\xBF; edited by hand\r\n"
                            "[\\Software\\Tarnwell\\ZUMAQ]\r\n"
                            "  \"SQLBuf\" = dword:40\r\n"
                            "# comment\n"
                            "\"DateFormat\"=\"dd/MM/yyyy\"\n"
                            "[\\Software\\Tarnwell\\ZUMAQ\\RESERVE]\n"
                            "\"MYWORD\"=\"\"\n");
    SettingsStore store(ConfigFile());
    EXPECT_TRUE(store.takeWarnings().isEmpty());
    // The digits are hexadecimal even when short: dword:40 is 64, not 40.
    EXPECT_EQ(store.value(kKey, QStringLiteral("SQLBuf"))->dword, 0x40u);
    EXPECT_EQ(store.value(kKey, QStringLiteral("DateFormat"))->text, QStringLiteral("dd/MM/yyyy"));
    // MYWORD holds an empty text and must still be listed, since its name is the information.
    EXPECT_EQ(store.valueNames(kKey + QStringLiteral("\\RESERVE")), QStringList{QStringLiteral("MYWORD")});
}

// A settings file past the bound of one (here 1 GB, well formed or damaged: sparse files, made
// at once) is met at start: the store holds nothing of it, says so once with the file's size
// and the bound, starts on the defaults, and never writes the file (a change is kept in memory
// only). Before, a damaged 1 GB file took 2.8 GB and a well-formed one 5.3 GB after 9 minutes.
TEST_F(SettingsStoreTest, ASettingsFilePastItsBoundIsSaidAndNeverWritten)
{
    const struct {
        const char *what;
        QByteArray head; // then zeros to 1 GB
    } cases[] = {
        {"damaged", QByteArray("[\\Software\\Tarnwell\\ZUMAQ]\n\"SQLBuf\"=dword:zz\n")},
        {"well formed at its start", QByteArray("[\\Software\\Tarnwell\\ZUMAQ]\n\"SQLBuf\"=dword:00000040\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A random folder name keeps the cases apart, so the exact listing at the end sees the
        // files of one case only.
        const QString dir = Folder() + QStringLiteral("/big%1").arg(QRandomGenerator::global()->generate());
        QDir().mkpath(dir);
        const QString file = dir + QStringLiteral("/settings.conf");
        WriteFile(file, c.head);
        // The head stays and the file grows to 2^30 = 1073741824 bytes, the size the warning must
        // name.
        ASSERT_TRUE(QFile::resize(file, qint64(1) << 30));
        // The memory in use is taken before the peak is reset, so the difference further down is
        // the growth caused by opening this file.
        const qint64 before = testsupport::currentMemory();
        testsupport::resetPeakMemory();
        QElapsedTimer took;
        took.start();
        SettingsStore store(file);
        const QStringList warnings = store.takeWarnings();
        EXPECT_LT(took.elapsed(), 10000) << "nothing of it read";
        // The allowance is worked out from 16 << 20 = 16777216 bytes, the same bound the warning
        // states. Reading the whole file would go far beyond it.
        EXPECT_LT(testsupport::peakMemory() - before, testsupport::memoryGrowthBound(qint64(16) << 20));
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings.first().contains(QStringLiteral("ファイルが大きすぎます (1073741824 バイト。設定ファイルとして読めるのは 16777216 バイトまでです)。")))
            << warnings.first().toStdString();
        EXPECT_TRUE(warnings.first().contains(QStringLiteral("ファイルを別の場所に移してから起動し直して下さい。")))
            << warnings.first().toStdString();
        EXPECT_FALSE(store.value(kKey, QStringLiteral("SQLBuf")).has_value()) << "the defaults";
        // The write reports success although it is kept in memory only. The unchanged size in the
        // next check shows that the file was not replaced.
        EXPECT_TRUE(store.setValue(kKey, QStringLiteral("v"), Value::fromDWord(1)));
        EXPECT_EQ(QFileInfo(file).size(), qint64(1) << 30);
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), (QStringList{QStringLiteral("settings.conf"), QStringLiteral("settings.conf.lock")}))
            << "nothing kept aside or beside (the lock it was read under stays, as always)";
        QFile::remove(file);
    }
}

TEST_F(SettingsStoreTest, CorruptFileIsKeptAsideAndTheStoreStartsEmpty)
{
    // Each entry breaks the format in one place: a dword that is not hexadecimal, a value ahead of
    // any key, a header without its closing bracket, a string without its closing quote, bytes
    // that are not UTF-8, and a bad digit among the bytes.
    const QList<QByteArray> corrupt = {
        QByteArray("[\\Software\\Tarnwell\\ZUMAQ]\n\"SQLBuf\"=dword:zz\n"),
        QByteArray("\"Orphan\"=\"value before any key\"\n"),
        QByteArray("[\\Software\\Tarnwell\\ZUMAQ\n"),
        QByteArray("[\\Software]\n\"Text\"=\"unterminated\n"),
        QByteArray("[\\Software]\n\"Text\"=\"\xff\xfe\"\n"),  // not UTF-8
        QByteArray("[\\Software]\n\"Bytes\"=hex:0g\n"),
    };
    for (const QByteArray &bytes : corrupt) {
        const QString dir = Folder() + QStringLiteral("/c%1").arg(QRandomGenerator::global()->generate());
        QDir().mkpath(dir);
        const QString file = dir + QStringLiteral("/settings.conf");
        WriteFile(file, bytes);
        SettingsStore store(file);
        const QStringList warnings = store.takeWarnings();
        ASSERT_EQ(warnings.size(), 1) << bytes.constData();
        // No part of a corrupt file is used: the first entry has a good header before its bad
        // line, and even that key must not appear.
        EXPECT_TRUE(store.subKeys(QString()).isEmpty());
        // The unreadable file is kept, byte for byte, under a new name.
        const QStringList aside = QDir(dir).entryList({QStringLiteral("settings.conf.corrupt-*")});
        ASSERT_EQ(aside.size(), 1);
        QFile kept(dir + QLatin1Char('/') + aside.first());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bytes);
        // The warning has to name the kept file, or the user could not find it.
        EXPECT_TRUE(warnings.first().contains(aside.first()));
        // The store goes on working.
        EXPECT_TRUE(store.setValue(kKey, QStringLiteral("v"), Value::fromDWord(1)));
        // A second store reads the value, which shows that a new, valid file now stands under the
        // old name.
        EXPECT_TRUE(SettingsStore(file).value(kKey, QStringLiteral("v")).has_value());
    }
}

// A settings file the program cannot parse, written by an editor with mode 0644, met at start
// (the loading of the settings): defaults, one warning in Japanese throughout (the reason
// too: it said "(invalid UTF-8)" and "line 3: bad value name"), and the file kept aside with
// the mode of the settings file itself, 0600, since it may hold stored connections. Before,
// the kept copy stayed 0644.
TEST_F(SettingsStoreTest, CorruptFileGivesDefaultsAndOneJapaneseWarningAndIsKeptForItsOwnerAlone)
{
    const struct {
        QByteArray Text;
        QString Reason;
    } cases[] = {
        {"[\\Software\\Tarnwell\\ZUMAQ]\n\"SQLBuf\"=dword:00000005\ngarbage\n",
         QStringLiteral("(3 行目: 値の名前が正しくありません)")},
        {"[\\Software\\Tarnwell\\ZUMAQ]\n\"SQLBuf\"=dword:00000005\n\"Text\"=\"\xff\xfe\"\n",
         QStringLiteral("(UTF-8 として読めないバイトがあります)")},
        {"[\\Software\\Tarnwell\\ZUMAQ]\n\"SQLBuf\"=dword:zz\n", QStringLiteral("(2 行目: dword の値が正しくありません)")},
    };
    const QString dir = QFileInfo(ConfigFile()).absolutePath();
    QDir().mkpath(dir);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Reason.toStdString());
        // The cases share one folder, so files kept aside in an earlier round go first. Otherwise
        // the check for exactly one would fail from the second round on.
        for (const QString &old : QDir(dir).entryList({QStringLiteral("settings.conf.corrupt-*")}))
            QFile::remove(dir + QLatin1Char('/') + old);
        WriteFile(ConfigFile(), c.Text);
        // Sets the mode outright, since the mode of a newly written file depends on the umask of
        // the test run.
        ASSERT_EQ(::chmod(QFile::encodeName(ConfigFile()).constData(), 0644), 0);
        // Drops the stores and options of the previous round, so that LoadSettings meets the new
        // file as it would at program start.
        Restart();
        const QStringList warnings = LoadSettings();
        ASSERT_EQ(warnings.size(), 1);
        // 32 is the default. The first two files hold a good SQLBuf of 5 before their bad line,
        // and it must not be taken over.
        EXPECT_EQ(TkdOption::Global().SQLBuf, 32);
        const QStringList aside = QDir(dir).entryList({QStringLiteral("settings.conf.corrupt-*")});
        ASSERT_EQ(aside.size(), 1);
        const QString kept = dir + QLatin1Char('/') + aside.first();
        // The whole message is compared. The three parts are filled in by one arg call, so a
        // percent sign within a path is not taken for a place marker.
        EXPECT_EQ(warnings.first(), QStringLiteral("設定ファイル「%1」を読み込めませんでした %2。元のファイルを「%3」として残し、既定の設定で起動します。")
                                        .arg(ConfigFile(), c.Reason, kept));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << std::oct << (st.st_mode & 0777);
    }
}

// A file found corrupt at exit (another program or an editor spoiled it while this one ran):
// the warning says what happens now, at exit, and the program's settings (the ones it loaded
// and kept as well as the ones it changed) go into a new file instead of defaults.
TEST_F(SettingsStoreTest, ACorruptFileFoundAtExitIsReplacedByThisRunsSettingsAndTheWarningSaysSo)
{
    QDir().mkpath(QFileInfo(ConfigFile()).absolutePath());
    WriteFile(ConfigFile(), "[\\Software\\Tarnwell\\ZUMAQ]\n\"SQLBuf\"=dword:00000005\n");
    // The shared stores are reopened so that they read the file just written.
    Restart();
    ASSERT_TRUE(LoadSettings().isEmpty());
    // The value must differ from the default of 32. Only then does finding 5 again at the end
    // prove that the loaded setting was kept.
    ASSERT_EQ(TkdOption::Global().SQLBuf, 5);
    // One setting is changed and SQLBuf is left alone, so the new file has to hold both a changed
    // and an unchanged one.
    TkdOption::Global().TempDir = QStringLiteral("/srv/shared-temp/");
    // Spoils the file after it was loaded. The program meets the damage only when it saves.
    WriteFile(ConfigFile(), "[\\Software\\Tarnwell\\ZUMAQ]\n\"SQLBuf\"=dword:zz\n");

    const QStringList warnings = SaveSettings();
    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'|').toStdString();
    const QStringList aside = QDir(QFileInfo(ConfigFile()).absolutePath()).entryList({QStringLiteral("settings.conf.corrupt-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(warnings.first().endsWith(QStringLiteral("」として残し、この実行中の設定を新しい設定ファイルに保存します。")))
        << warnings.first().toStdString();
    // The word for starting up belongs to the message given at program start and would mislead at
    // exit.
    EXPECT_FALSE(warnings.first().contains(QStringLiteral("起動"))) << warnings.first().toStdString();

    // The next start must find a valid file: no warning, the 5 that was only loaded and the folder
    // that was changed.
    Restart();
    EXPECT_TRUE(LoadSettings().isEmpty());
    EXPECT_EQ(TkdOption::Global().SQLBuf, 5);
    EXPECT_EQ(TkdOption::Global().TempDir, QStringLiteral("/srv/shared-temp/"));
}

TEST_F(SettingsStoreTest, AFileThatCannotBeReadIsLeftAsItIsAndTheStoreWorksInMemory)
{
    // Another user's file (as after a run under sudo), and a folder in the file's place.
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "another user's file");
        const QString dir = Folder() + (folder ? QStringLiteral("/f") : QStringLiteral("/u"));
        QDir().mkpath(dir);
        const QString file = dir + QStringLiteral("/settings.conf");
        // Filled in the file case only. It outlives the branch because the file is made readable
        // again at the end of the round.
        std::optional<testsupport::TUnreadableFile> unreadable;
        if (folder) {
            // The folder is given content, so that it is not an empty one that could be replaced
            // unnoticed.
            ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/inside")));
        } else {
            WriteFile(file, "[\\Software\\Tarnwell\\ZUMAQ]\n\"SQLBuf\"=dword:00000005\n");
            unreadable.emplace(file);
            ASSERT_TRUE(unreadable->Ok()) << "the test could not make the file unreadable";
        }
        // State and listing are taken before the store opens the file, for the comparison at the
        // end.
        const testsupport::TFileStat before = testsupport::TFileStat::Of(file);
        const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

        SettingsStore store(file);
        // Detached means here that the store serves and changes values in memory and leaves the
        // file alone.
        EXPECT_TRUE(store.isDetached());
        const QStringList warnings = store.takeWarnings();
        ASSERT_EQ(warnings.size(), 1);
        const QString w = warnings.first();
        EXPECT_TRUE(w.startsWith(QStringLiteral("設定ファイルを読み込めません。\n") + file + QStringLiteral("\n"))) << qPrintable(w);
        EXPECT_TRUE(w.contains(QStringLiteral("既定の設定で起動します。このファイルは書き換えず"))) << qPrintable(w);
        if (folder) {
            EXPECT_TRUE(w.contains(QStringLiteral("ファイルではなくフォルダーです。"))) << qPrintable(w);
        } else {
            EXPECT_TRUE(w.contains(QStringLiteral("読み取りの権限がありません。"))) << qPrintable(w);
            // Permission bits do not keep root from reading, so the expected text depends on who
            // runs the test: for root a file of user nobody with mode 0600, for others a file with
            // mode 0000.
            const bool root = ::geteuid() == 0;
            EXPECT_TRUE(w.contains(root ? QStringLiteral("所有者: nobody (UID 65534)") : QStringLiteral("アクセス権: 0000")))
                << qPrintable(w);
            if (root) {
                EXPECT_TRUE(w.contains(QStringLiteral("アクセス権: 0600 (rw-------)"))) << qPrintable(w);
            }
            EXPECT_TRUE(w.contains(QStringLiteral("このプログラムのユーザー: "))) << qPrintable(w);
        }

        // Defaults: nothing of the file is seen. Writes stay in memory, transactions included.
        EXPECT_FALSE(store.value(kKey, QStringLiteral("SQLBuf")).has_value());
        ASSERT_TRUE(store.setValue(kKey, QStringLiteral("Kept"), Value::fromDWord(7)));
        // The rollback must undo both kinds of change: Kept, deleted within the transaction, comes
        // back as 7, and Dropped, added within it, disappears.
        store.beginTransaction();
        ASSERT_TRUE(store.setValue(kKey, QStringLiteral("Dropped"), Value::fromDWord(1)));
        ASSERT_TRUE(store.deleteValue(kKey, QStringLiteral("Kept")));
        store.rollback();
        EXPECT_EQ(store.value(kKey, QStringLiteral("Kept"))->dword, 7u);
        EXPECT_FALSE(store.value(kKey, QStringLiteral("Dropped")).has_value());
        store.beginTransaction();
        ASSERT_TRUE(store.setValue(kKey + QStringLiteral("\\EDITOR"), QStringLiteral("FontSize"), Value::fromDWord(12)));
        // A commit succeeds too, though it has no file to write to, and its value stays readable.
        ASSERT_TRUE(store.commit());
        EXPECT_EQ(store.value(kKey + QStringLiteral("\\EDITOR"), QStringLiteral("FontSize"))->dword, 12u);
        EXPECT_TRUE(store.takeWarnings().isEmpty()); // said once

        // The file and its folder are as they were: no rewrite, no copy kept aside, no lock.
        EXPECT_EQ(testsupport::TFileStat::Of(file), before);
        // The same listing as before means that no lock, temporary file or copy was left in the
        // folder.
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entries);
        if (unreadable) {
            unreadable->Restore();
            // Once the file is readable again, a new store finds the original 5 in it, so neither
            // Kept nor FontSize has overwritten it.
            EXPECT_EQ(SettingsStore(file).value(kKey, QStringLiteral("SQLBuf"))->dword, 5u);
        }
    }
}

TEST_F(SettingsStoreTest, AFileThatTurnsUnreadableKeepsTheValuesReadAndRefusesWrites)
{
    // This store has used the file while it was readable, unlike those of the test above, which
    // met an unreadable one from the start.
    SettingsStore store(ConfigFile());
    ASSERT_TRUE(store.setValue(kKey, QStringLiteral("Seen"), Value::fromDWord(1)));
    // Another program rewrites the file, which then belongs to another user.
    ASSERT_TRUE(SettingsStore(ConfigFile()).setValue(kKey, QStringLiteral("Other"), Value::fromDWord(2)));
    testsupport::TUnreadableFile unreadable(ConfigFile());
    ASSERT_TRUE(unreadable.Ok()) << "the test could not make the file unreadable";
    const testsupport::TFileStat before = testsupport::TFileStat::Of(ConfigFile());

    // The file has changed since this store last used it, but the new content cannot be read. The
    // value known so far is served instead of none.
    EXPECT_EQ(store.value(kKey, QStringLiteral("Seen"))->dword, 1u);
    EXPECT_FALSE(store.isDetached());
    // The store is not detached, so the write is refused and not kept in memory. Writing without
    // having read the file would lose Other, which this store has not seen.
    EXPECT_FALSE(store.setValue(kKey, QStringLiteral("New"), Value::fromDWord(3)));
    EXPECT_TRUE(store.lastError().startsWith(QStringLiteral("設定ファイル「") + ConfigFile() + QStringLiteral("」を読み込めません。")))
        << qPrintable(store.lastError());
    EXPECT_EQ(testsupport::TFileStat::Of(ConfigFile()), before);
    unreadable.Restore();
    // The value of the other writer is still in the file after the refused write.
    EXPECT_EQ(SettingsStore(ConfigFile()).value(kKey, QStringLiteral("Other"))->dword, 2u);
}

TEST_F(SettingsStoreTest, AConditionalWriteLeavesAValueAnotherStoreChanged)
{
    SettingsStore a(ConfigFile());
    SettingsStore b(ConfigFile());
    ASSERT_TRUE(a.setValue(kKey, QStringLiteral("Both"), Value::fromDWord(1)));
    // What b saw, a dword of 1, is handed to setValueIf as the expected value.
    const std::optional<Value> seen = b.value(kKey, QStringLiteral("Both"));
    // Unchanged since b read it: written. Changed by a meanwhile: left. Missing as expected: written.
    ASSERT_TRUE(b.setValueIf(kKey, QStringLiteral("Both"), Value::fromDWord(2), seen));
    EXPECT_EQ(SettingsStore(ConfigFile()).value(kKey, QStringLiteral("Both"))->dword, 2u);
    ASSERT_TRUE(a.setValue(kKey, QStringLiteral("Both"), Value::fromDWord(3)));
    b.beginTransaction();
    // b expects 2 but a has written 3 meanwhile, so 4 is not stored. The call still returns true:
    // the result tells of failure, not of whether the value was replaced.
    ASSERT_TRUE(b.setValueIf(kKey, QStringLiteral("Both"), Value::fromDWord(4), Value::fromDWord(2)));
    // An expected value of nullopt means that the name must not exist yet.
    ASSERT_TRUE(b.setValueIf(kKey, QStringLiteral("Missing"), Value::fromDWord(5), std::nullopt));
    ASSERT_TRUE(b.commit());
    SettingsStore again(ConfigFile());
    EXPECT_EQ(again.value(kKey, QStringLiteral("Both"))->dword, 3u);
    EXPECT_EQ(again.value(kKey, QStringLiteral("Missing"))->dword, 5u);
}

TEST_F(SettingsStoreTest, TwoStoresOnOneFileKeepEachOthersValues)
{
    SettingsStore a(ConfigFile());
    SettingsStore b(ConfigFile());
    // b has read the file before a writes: its write must not undo a's.
    EXPECT_FALSE(b.keyExists(kKey));
    ASSERT_TRUE(a.setValue(kKey, QStringLiteral("FromA"), Value::fromDWord(1)));
    ASSERT_TRUE(b.setValue(kKey, QStringLiteral("FromB"), Value::fromDWord(2)));
    // While the transaction of b is open, a writes another value to the same key. The open
    // transaction does not block that write, and the commit must add the changes of b to the file
    // as it is by then, not put back the state b began with.
    b.beginTransaction();
    ASSERT_TRUE(b.setValue(kKey + QStringLiteral("\\EDITOR"), QStringLiteral("FontSize"), Value::fromDWord(12)));
    ASSERT_TRUE(a.setValue(kKey + QStringLiteral("\\EDITOR"), QStringLiteral("Color"), Value::fromDWord(5)));
    ASSERT_TRUE(b.commit());

    // Neither store is opened again: each must pick up what the other has written.
    for (SettingsStore *s : {&a, &b}) {
        EXPECT_EQ(s->value(kKey, QStringLiteral("FromA"))->dword, 1u);
        EXPECT_EQ(s->value(kKey, QStringLiteral("FromB"))->dword, 2u);
        EXPECT_EQ(s->value(kKey + QStringLiteral("\\EDITOR"), QStringLiteral("FontSize"))->dword, 12u);
        EXPECT_EQ(s->value(kKey + QStringLiteral("\\EDITOR"), QStringLiteral("Color"))->dword, 5u);
    }
}

TEST_F(SettingsStoreTest, TransactionIsOneWriteAndRollbackDropsIt)
{
    SettingsStore store(ConfigFile());
    ASSERT_TRUE(store.setValue(kKey, QStringLiteral("Kept"), Value::fromDWord(1)));
    store.beginTransaction();
    ASSERT_TRUE(store.setValue(kKey, QStringLiteral("Pending"), Value::fromDWord(2)));
    EXPECT_TRUE(store.value(kKey, QStringLiteral("Pending")).has_value());  // visible at once
    // A second store on the same file must not see the value before the commit.
    EXPECT_FALSE(SettingsStore(ConfigFile()).value(kKey, QStringLiteral("Pending")).has_value());
    store.rollback();
    EXPECT_FALSE(store.value(kKey, QStringLiteral("Pending")).has_value());
    EXPECT_TRUE(store.value(kKey, QStringLiteral("Kept")).has_value());

    store.beginTransaction();
    // Deletes the key and then makes a child of it in the same transaction. The order counts:
    // RESERVE comes after the deletion and must survive it, while Kept is gone.
    ASSERT_TRUE(store.deleteKey(kKey));
    ASSERT_TRUE(store.setValue(kKey + QStringLiteral("\\RESERVE"), QStringLiteral("W"), Value::fromString({})));
    ASSERT_TRUE(store.commit());
    SettingsStore again(ConfigFile());
    EXPECT_FALSE(again.value(kKey, QStringLiteral("Kept")).has_value());
    EXPECT_EQ(again.valueNames(kKey + QStringLiteral("\\RESERVE")), QStringList{QStringLiteral("W")});
}

TEST_F(SettingsStoreTest, MachineFileIsReadOnly)
{
    WriteFile(MachineFile(), "[\\SOFTWARE\\ORACLE]\n\"ORACLE_HOME\"=\"/opt/client\"\n");
    // The second argument opens the store read-only. Its values are found without regard to case
    // as well.
    SettingsStore machine(MachineFile(), true);
    EXPECT_EQ(machine.value(QStringLiteral("\\SOFTWARE\\ORACLE"), QStringLiteral("oracle_home"))->text,
              QStringLiteral("/opt/client"));
    EXPECT_FALSE(machine.setValue(QStringLiteral("\\SOFTWARE"), QStringLiteral("x"), Value::fromDWord(1)));
    EXPECT_FALSE(machine.createKey(QStringLiteral("\\NEW")));
    WriteFile(MachineFile(), "not a settings file\n");
    // A corrupt machine file gives a warning like a user file, but it stays under its own name.
    SettingsStore broken(MachineFile(), true);
    EXPECT_EQ(broken.takeWarnings().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(MachineFile()));  // never renamed
}

// ---------------------------------------------------------------------------------------
// Writers in other processes: the tests below run this test program as a child
// (support/test_child.h) with the environment variables read here.

namespace {

// Runs in the child process, and its result becomes the exit code the parent checks. The mode
// "batches" ends only by a kill or a failed commit, and any other mode writes 60 values and
// returns 0.
int SettingsWriterChild()
{
    const QString file = qEnvironmentVariable("VANTOR_STORE_CHILD_FILE");
    const QString mode = qEnvironmentVariable("VANTOR_STORE_CHILD_MODE");
    const QString tag = qEnvironmentVariable("VANTOR_STORE_CHILD_TAG");
    SettingsStore store(file);
    if (mode == QLatin1String("batches")) {
        // Endless: each round rewrites 200 values with the round number in one write.
        for (quint32 round = 1;; ++round) {
            // The 200 values of a round go out in one commit, so a file holding two different
            // round numbers would be a half-done save.
            store.beginTransaction();
            for (int i = 0; i < 200; ++i)
                store.setValue(kKey, QStringLiteral("v%1").arg(i), Value::fromDWord(round));
            if (!store.commit()) {
                std::fprintf(stderr, "commit failed: %s\n", qPrintable(store.lastError()));
                return 1;
            }
        }
    }
    // Sixty separate writes, not one transaction, so that two children running at once have many
    // chances to get in each other's way. The tag keeps their names apart: a0 to a59 and b0 to
    // b59.
    for (int i = 0; i < 60; ++i) {
        if (!store.setValue(kKey, tag + QString::number(i), Value::fromDWord(i))) {
            std::fprintf(stderr, "write %d failed\n", i);
            return 1;
        }
    }
    return 0;
}

// Initialised at program start, which registers the function before any test runs. The constant
// itself is not read, hence the attribute. The name must match the one StartChild passes.
[[maybe_unused]] const bool kWriterRegistered = testchild::Register("settings-writer", &SettingsWriterChild);

} // namespace

namespace {

// Hands the three settings over by the names the child function reads. The caller owns the process
// and has to wait for it. The tag may be empty, as "batches" does not use it.
std::unique_ptr<QProcess> StartChild(const QString &file, const QString &mode, const QString &tag)
{
    return testchild::Start("settings-writer", {{QStringLiteral("VANTOR_STORE_CHILD_FILE"), file},
                                                {QStringLiteral("VANTOR_STORE_CHILD_MODE"), mode},
                                                {QStringLiteral("VANTOR_STORE_CHILD_TAG"), tag}});
}

} // namespace

TEST_F(SettingsStoreTest, WriterKilledMidSaveLeavesAWholeFile)
{
    const QString file = ConfigFile();
    // The moment of the kill is random, so several attempts raise the chance of hitting a save in
    // progress. They share one file: from the second attempt on a child may die before its first
    // commit, and the older content must still be whole.
    for (int attempt = 0; attempt < 6; ++attempt) {
        std::unique_ptr<QProcess> child = StartChild(file, QStringLiteral("batches"), QString());
        ASSERT_TRUE(child->waitForStarted());
        // Let it write for a while, then kill it without warning.
        QElapsedTimer t;
        t.start();
        // Waits for the first save, for at most ten seconds. Where the file exists already, the
        // loop ends at once.
        while (!QFileInfo::exists(file) && t.elapsed() < 10000)
            QThread::msleep(5);
        // Sleeps 20 to 99 ms, as the upper bound of 80 is exclusive.
        QThread::msleep(20 + QRandomGenerator::global()->bounded(80));
        child->kill();
        // The child must be gone before the file is examined, or it could still be writing.
        child->waitForFinished();

        SettingsStore store(file);
        ASSERT_TRUE(store.takeWarnings().isEmpty()) << "attempt " << attempt;
        // The next write clears what the killed writer left behind.
        ASSERT_TRUE(store.setValue(kKey + QStringLiteral("\\After"), QStringLiteral("x"), Value::fromDWord(1)));
        // A temporary file of the killed writer must be gone after this one successful write.
        EXPECT_TRUE(QDir(QFileInfo(file).absolutePath())
                        .entryList({QStringLiteral("settings.conf.tmp-*")}, QDir::Files)
                        .isEmpty());
        // The value written above lies in the subkey After, so it does not count here. Exactly the
        // 200 names of the child are expected.
        const QStringList names = store.valueNames(kKey);
        ASSERT_EQ(names.size(), 200);
        // The round of v0 stands for the whole save. Any other number among the 200 would show a
        // mix of two saves.
        const quint32 round = store.value(kKey, QStringLiteral("v0"))->dword;
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(store.value(kKey, QStringLiteral("v%1").arg(i))->dword, round) << i;
    }
}

TEST_F(SettingsStoreTest, TwoProcessesWritingAtOnceLoseNothing)
{
    const QString file = ConfigFile();
    // Both children are started before either is waited for, so that their writes overlap.
    std::unique_ptr<QProcess> a = StartChild(file, QStringLiteral("values"), QStringLiteral("a"));
    std::unique_ptr<QProcess> b = StartChild(file, QStringLiteral("values"), QStringLiteral("b"));
    ASSERT_TRUE(a->waitForFinished(60000));
    ASSERT_TRUE(b->waitForFinished(60000));
    // The child returns 1 when a write fails, so 0 means that all 60 writes reported success.
    ASSERT_EQ(a->exitCode(), 0);
    ASSERT_EQ(b->exitCode(), 0);
    SettingsStore store(file);
    // Two children with 60 names each make 120. A writer that saved over the other's latest value
    // without reading it first would leave fewer.
    EXPECT_EQ(store.valueNames(kKey).size(), 120);
    for (int i = 0; i < 60; ++i) {
        EXPECT_TRUE(store.value(kKey, QStringLiteral("a%1").arg(i)).has_value()) << i;
        EXPECT_TRUE(store.value(kKey, QStringLiteral("b%1").arg(i)).has_value()) << i;
    }
}

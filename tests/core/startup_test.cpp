// Start-up of the shared unit: folders, globals, version test and password scrambling.
#include "settings_fixture.h"
#include "support/qstring_printer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

// Adds nothing to its base; it only gives the tests that need fresh settings a suite name of their
// own.
class StartupTest : public FreshSettingsTest {};

TEST_F(StartupTest, FoldersAreFixedCreatedAndPrivateToTheTest)
{
    const QString home = QDir::homePath();
    // Fatal, because the startsWith(home) checks below would prove nothing about the test's
    // privacy if home were the user's real one.
    ASSERT_TRUE(home.contains(QStringLiteral("vantor-test-")));  // the test's private home
    struct Case {
        QString Folder;
        QString Suffix;
    };
    // All three folders must exist and end with a slash, since file names are appended to them
    // directly, as with temp/ below. Only the data folder has a fixed tail to check.
    for (const Case &c : {Case{DocumentFolder(), QString()}, Case{AppDataFolder(), QStringLiteral("/ZUMAQ/")},
                          Case{ProgramFolder(), QString()}}) {
        EXPECT_TRUE(c.Folder.endsWith(QLatin1Char('/'))) << qPrintable(c.Folder);
        EXPECT_TRUE(c.Folder.endsWith(c.Suffix)) << qPrintable(c.Folder);
        EXPECT_TRUE(QFileInfo(c.Folder).isDir()) << qPrintable(c.Folder);
    }
    EXPECT_TRUE(DocumentFolder().startsWith(home)) << qPrintable(DocumentFolder());
    EXPECT_TRUE(AppDataFolder().startsWith(home)) << qPrintable(AppDataFolder());
    EXPECT_EQ(ProgramFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    // The settings file lives in the folder the environment names.
    EXPECT_TRUE(settings::SettingsStore::userFilePath().startsWith(Folder()));

    // The default work folder follows the data folder.
    LoadSettings();
    EXPECT_EQ(TkdOption::Global().TempDir, AppDataFolder() + QStringLiteral("temp/"));
}

// Work files never land in the folder the program was started from: a relative or empty
// TempDir lies under the data folder.
TEST_F(StartupTest, TheWorkFolderNeverLiesUnderTheCurrentFolder)
{
    LoadSettings();
    // Stored is what the option holds and Folder what TempFolder makes of it. "./work/../temp" is
    // tidied to temp/ before it goes under the data folder, while an absolute path is kept and
    // only gains the closing slash if it lacks one.
    const struct {
        QString Stored, Folder;
    } cases[] = {
        {QStringLiteral("temp/"), AppDataFolder() + QStringLiteral("temp/")},
        {QStringLiteral("temp"), AppDataFolder() + QStringLiteral("temp/")},
        {QStringLiteral("./work/../temp"), AppDataFolder() + QStringLiteral("temp/")},
        {QString(), AppDataFolder()},
        {QStringLiteral("/srv/vantor"), QStringLiteral("/srv/vantor/")},
        {QStringLiteral("/srv/vantor/"), QStringLiteral("/srv/vantor/")},
    };
    for (const auto &c : cases) {
        TkdOption::Global().TempDir = c.Stored;
        EXPECT_EQ(TempFolder(), c.Folder) << qPrintable(c.Stored);
        EXPECT_FALSE(QDir::isRelativePath(TempFolder()));
    }
}

TEST_F(StartupTest, StartUpEmptiesTheGlobalLists)
{
    // Every list gets an entry first, as finding it empty afterwards would otherwise prove
    // nothing.
    SQLHistoryList() << QStringLiteral("SQLLOG1.SQL");
    KeywordList() << QStringLiteral("X");
    AlertPath() << QStringLiteral("/a");
    TScriptOption::Global().NameTable << QStringLiteral("a=b");
    Restart();
    EXPECT_TRUE(SQLHistoryList().isEmpty());
    EXPECT_TRUE(KeywordList().isEmpty());
    // AlertPath and NameTable are checked only after this explicit call; for Restart the test
    // vouches just for the two lists above.
    InitializeSharedUnit();
    EXPECT_TRUE(AlertPath().isEmpty());
    EXPECT_TRUE(TScriptOption::Global().NameTable.isEmpty());
}

TEST(OSVersion, WinVersion6Test)
{
    // OrLater is the answer expected when the first argument is true, Exactly when it is false.
    // Version 6.1 still counts as exactly 6, and 10.0 only as later.
    struct Case {
        int Major, Minor;
        bool OrLater, Exactly;
    };
    for (const Case &c : {Case{6, 1, true, true}, Case{5, 1, false, false}, Case{10, 0, true, false}}) {
        TOSVersionInfo v;
        v.MajorVersion = c.Major;
        v.MinorVersion = c.Minor;
        EXPECT_EQ(IsWinVersion6(true, v), c.OrLater) << c.Major;
        EXPECT_EQ(IsWinVersion6(false, v), c.Exactly) << c.Major;
    }
}

TEST(PasswordScramble, ShapeOfTheText)
{
    const QString alphabet = QStringLiteral("!#$%&()*+,-./:;<");
    struct Case {
        QString Password;
        int Length;
    };
    // Passwords of 1, 10 and 64 characters all give 132, so the text does not show how long a
    // short password is. 70 gives 144, two characters more for each of the 6 bytes beyond 64.
    const Case cases[] = {
        {QString(), 0},
        {QStringLiteral("a"), 132},
        {QString(10, QLatin1Char('x')), 132},
        {QString(64, QLatin1Char('x')), 132},
        {QString(70, QLatin1Char('x')), 144},
        {QStringLiteral("パスワード"), 132},  // 10 bytes in CP932
    };
    for (const Case &c : cases) {
        const QString text = ScramblePassword(c.Password);
        EXPECT_EQ(text.size(), c.Length) << qPrintable(c.Password);
        for (QChar ch : text)
            EXPECT_TRUE(alphabet.contains(ch)) << qPrintable(text);
    }
    // Random at every call.
    QSet<QString> texts;
    for (int i = 0; i < 20; ++i)
        texts.insert(ScramblePassword(QStringLiteral("tiger")));
    // The set keeps equal texts once. Asking for more than 15 of 20 leaves room for a few chance
    // repeats.
    EXPECT_GT(texts.size(), 15);
}

TEST(PasswordScramble, UnscrambleReturnsExactlyThePassword)
{
    // Blanks and control characters must survive at both ends, so nothing may be trimmed, and
    // characters that CP932 cannot hold must come back too. The runs of 64 and 200 lie on and
    // beyond the length where the text starts to grow.
    const QString passwords[] = {
        QStringLiteral("tiger"),
        QStringLiteral("  blanks at both ends  "),
        QStringLiteral("\ttab and control\x01"),
        QStringLiteral("日本語のパスワード"),
        QStringLiteral("emoji \U0001F600 and ü outside CP932"),
        QString(64, QLatin1Char(' ')),
        QString(200, QLatin1Char('z')),
        QStringLiteral("x"),
    };
    // Each password goes round five times, because every call scrambles it differently and one
    // round would try a single text.
    for (const QString &p : passwords)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(UnscramblePassword(ScramblePassword(p)), p) << qPrintable(p);
}

TEST(PasswordScramble, TextsThatDoNotDecodeGiveAnEmptyPassword)
{
    const QString good = ScramblePassword(QStringLiteral("secret"));
    // Each text breaks one rule while keeping others: "ab" replaces two characters, so the length
    // stays at 132, and the cut at 40 leaves an even length within the alphabet.
    const QString bad[] = {
        QString(), QStringLiteral("!#$%&"), QStringLiteral("!#$%&("),  // too short to hold a pad count
        good.left(good.size() - 1),                                    // odd length
        QStringLiteral("ab") + good.mid(2),                            // outside the alphabet
        good.left(40),                                                 // cut short
    };
    // Failure shows only as an empty result, which is also what an empty password gives, so a
    // caller cannot tell the two apart.
    for (const QString &t : bad)
        EXPECT_EQ(UnscramblePassword(t), QString()) << qPrintable(t);
}

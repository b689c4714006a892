// The built-in reserved words and the keyword list kept under RESERVE.
#include "settings_fixture.h"
#include "support/qstring_printer.h"

#include "core/kdreserve.h"

using settings::SettingsStore;
using settings::Value;

namespace {
// Pins down the reserved-word list and the keyword list built from it. The plain tests check the
// built-in words, the case-blind lookup and the merge with user words in memory. The fixture test
// then takes the same merge through the settings file: words seeded under this key are loaded into
// KeywordList, saved back and loaded again. A restart must come before each load there, so that
// the list comes from the file and not from the earlier state.
const QString kReserveKey = QStringLiteral("\\Software\\Tarnwell\\ZUMAQ\\RESERVE");
}

TEST(ReservedWords, BuiltInListIsSortedUpperCaseAndDistinct)
{
    QStringList list;
    AddReservedWords(list);
    // Stops the test on a wrong size, since first() and last() need a non-empty list.
    ASSERT_EQ(list.size(), 397);
    EXPECT_EQ(list.first(), QStringLiteral("ABORT"));
    EXPECT_EQ(list.last(), QStringLiteral("ZONE"));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString &w = list.at(i);
        EXPECT_FALSE(w.isEmpty());
        for (QChar c : w)
            EXPECT_TRUE((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_')) << qPrintable(w);
        if (i > 0) {
            // Strict order under both comparisons also rules out duplicates. The two can disagree
            // on an underscore, which sorts after Z by code but before the letters once case is
            // folded.
            EXPECT_LT(list.at(i - 1), w);
            EXPECT_LT(QString::compare(list.at(i - 1), w, Qt::CaseInsensitive), 0);
        }
    }
    EXPECT_EQ(BuiltInReservedWords().size(), 397u);
}

TEST(ReservedWords, AddAppendsWithoutClearingOrCheckingAndLookupIgnoresCase)
{
    // SELECT is seeded on purpose: 2 + 397 = 399 entries with SELECT twice shows that appending
    // does not look for duplicates.
    QStringList list{QStringLiteral("SELECT"), QStringLiteral("mine")};
    AddReservedWords(list);
    EXPECT_EQ(list.size(), 399);
    EXPECT_EQ(list.at(1), QStringLiteral("mine"));
    EXPECT_EQ(list.count(QStringLiteral("SELECT")), 2);

    // The near misses, such as SELECTS and _select, show that only a whole word matches.
    const std::pair<const char *, bool> cases[] = {
        {"select", true}, {"Select", true}, {"CURRENT_TIMESTAMP", true}, {"xmlserialize", true},
        {"SELECTS", false}, {"", false}, {"NOW", false}, {"varchar2", false},
        // Unicode's upper case of letters outside ASCII, as QString::toUpper gives it
        {"\u0131nsert", true},  // dotless i: INSERT
        {"\u017Felect", true},  // long s: SELECT
        {"s\u00E9lect", false}, {"\u30BB\u30EC\u30AF\u30C8", false},
        {"curRENT_timestamp", true}, {"current_timestamp_", false}, {"_select", false},
    };
    for (const auto &[word, reserved] : cases)
        EXPECT_EQ(IsReservedWord(QString::fromUtf8(word)), reserved) << word;
    EXPECT_FALSE(IsReservedWord(QString(70, u'a')));
    EXPECT_FALSE(IsReservedWord(QStringLiteral("select").repeated(11)));
    EXPECT_FALSE(IsReservedWord(QString(64, QChar(0x0131))));
}

TEST(ReservedWords, MergeKeepsEachWordOnceAndSortsIgnoringCase)
{
    // Of four user words, Select replaces SELECT and ALPHA falls to the earlier alpha, so only
    // alpha and zzz add to the 397.
    const QStringList merged = MergeKeywordList({QStringLiteral("zzz"), QStringLiteral("Select"),
                                                 QStringLiteral("alpha"), QStringLiteral("ALPHA")});
    EXPECT_EQ(merged.size(), 397 + 2);
    EXPECT_EQ(merged.first(), QStringLiteral("ABORT"));
    EXPECT_TRUE(merged.contains(QStringLiteral("Select")));   // the user's spelling wins
    EXPECT_FALSE(merged.contains(QStringLiteral("SELECT")));
    EXPECT_EQ(merged.count(QStringLiteral("alpha")), 1);
    EXPECT_FALSE(merged.contains(QStringLiteral("ALPHA")));
    EXPECT_EQ(merged.last(), QStringLiteral("zzz"));
    for (qsizetype i = 1; i < merged.size(); ++i)
        EXPECT_LE(QString::compare(merged.at(i - 1), merged.at(i), Qt::CaseInsensitive), 0);
}

class KeywordStoreTest : public FreshSettingsTest {};

TEST_F(KeywordStoreTest, UserWordsJoinTheListAndTheKeyIsRebuiltAtExit)
{
    {
        SettingsStore store(ConfigFile());
        // The word is the value's name; its data, empty here and "ignored" below, plays no part.
        ASSERT_TRUE(store.setValue(kReserveKey, QStringLiteral("MYWORD"), Value::fromString({})));
        ASSERT_TRUE(store.setValue(kReserveKey, QStringLiteral("select"), Value::fromString(QStringLiteral("ignored"))));
    }
    Restart();
    LoadSettings();
    EXPECT_EQ(KeywordList().size(), 398);
    EXPECT_TRUE(KeywordList().contains(QStringLiteral("MYWORD")));
    // Counted without regard to case, so the check holds whichever spelling survives.
    EXPECT_EQ(std::count_if(KeywordList().cbegin(), KeywordList().cend(),
                            [](const QString &w) { return w.compare(QLatin1String("select"), Qt::CaseInsensitive) == 0; }),
              1);
    // The editors' copy holds each word once.
    EXPECT_EQ(TkdEditorSettings::Global().ReserveWordList.size(), 398);

    ASSERT_TRUE(SaveSettings().isEmpty());
    SettingsStore store(ConfigFile());
    // The key now holds the whole merged list, built-in words such as ZONE included.
    QStringList stored = store.valueNames(kReserveKey);
    EXPECT_EQ(stored.size(), 398);
    EXPECT_TRUE(stored.contains(QStringLiteral("MYWORD")));
    EXPECT_TRUE(stored.contains(QStringLiteral("ZONE")));

    // The list does not grow at later starts, and a word removed from it disappears.
    for (int start = 0; start < 2; ++start) {
        // Each load merges 398 stored words with the 397 built-in ones; without the duplicate
        // check the list would reach 795.
        Restart();
        LoadSettings();
        EXPECT_EQ(KeywordList().size(), 398);
        ASSERT_TRUE(SaveSettings().isEmpty());
    }
    // Saving must drop stored names that have left the list, not just write the current ones, or
    // MYWORD would return at the next load.
    KeywordList().removeAll(QStringLiteral("MYWORD"));
    ASSERT_TRUE(SaveSettings().isEmpty());
    stored = SettingsStore(ConfigFile()).valueNames(kReserveKey);
    EXPECT_EQ(stored.size(), 397);
    EXPECT_FALSE(stored.contains(QStringLiteral("MYWORD")));
}

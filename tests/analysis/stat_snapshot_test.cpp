// Statistics snapshot files without a window: which files belong to a server's database (by
// the owner the file names; a file of an earlier version by a name no other database of the
// server could have written), their order and date texts, the
// bytes written (CP932 without a mark; UTF-8 with its mark when a value has no CP932 form),
// reading back with and without a mark, a new file never written over an existing one, the
// filling of a column by line and by item name, and the increments.
#include "analysis/stat_snapshot.h"
#include "core/kdsub_service.h"
#include "support/qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void Touch(const QString &path, const QByteArray &bytes = "datid\t1\r\n")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(StatSnapshot, NamesOfTheDatabaseOnly)
{
    struct Case {
        QString name;
        bool mine;
    };
    const QList<Case> cases = {
        {"DBSTATsales202612112357.log", true},
        {"DBSTATsales20261211235701.log", true},     // counter of the same minute
        {"DBSTATsales2202612112357.log", false},     // database "sales2": 13 digits behind "sales"
        {"DBSTATsales_old202612112357.log", false},  // database "sales_old"
        {"DBSTATsales2026121123570.log", false},     // 13 digits
        {"DBSTATsales20261211235.log", false},       // 11 digits
        {"DBSTATsales202612112357.txt", false},
        {"DBSTATsales2026121123ab.log", false},
        {"dbstatsales202612112357.log", false},
        {"DBSTATSales202612112357.log", false},      // another database on this server
        {"DBSTATsales12202612170043.log", false},    // "sales12" at 2026/12/17 00:43: month 26
        {"DBSTATsales202613112357.log", false},      // no month 13
        {"DBSTATsales202602302357.log", false},      // no 30 February
        {"DBSTATsales202612112457.log", false},      // no hour 24
        {"DBSTATsales202612112360.log", false},      // no minute 60
        {"DBSTATsales20261211235700.log", false},    // the counter starts at 01
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsSnapshotName(c.name, "sales"), c.mine) << c.name.toStdString();
    // "/" and ":" are no part of a file name, so the name alone cannot tell "売上/2024" from
    // "売上2024" (SnapshotNames reads whose a file is); the name stays Japanese.
    EXPECT_EQ(SnapshotPrefix("売上/2024:a"), "DBSTAT売上2024a");
    EXPECT_TRUE(IsSnapshotName("DBSTAT売上2024202612112357.log", "売上/2024"));
    EXPECT_TRUE(IsSnapshotName("DBSTAT売上2024202612112357.log", "売上2024"));
    EXPECT_EQ(FileNameToDate("DBSTAT売上2024202612112357.log", "売上/2024"), "26/12/11 23:57");
    EXPECT_EQ(FileNameToDate("DBSTATsales20261211235701.log", "sales"), "26/12/11 23:57") << "the counter does not show";
}

TEST(StatSnapshot, FolderListingIsSortedOldestFirstAndIgnoresOtherFiles)
{
    QTemporaryDir dir;
    for (const char *n : {"DBSTATdb202612120001.log", "DBSTATdb202612112359.log", "DBSTATdb20261212000101.log",
                          "DBSTATdb20261212000102.log", "DBSTATdbx202612120002.log", "DBSTATdb.log", "other.log"})
        Touch(dir.filePath(n));
    QDir().mkpath(dir.filePath("DBSTATdb202612120003.log")); // a folder of that name
    const auto databases = [] { return QStringList{"db", "dbx"}; };
    EXPECT_EQ(SnapshotNames({"h:5432", "db"}, databases, dir.path()),
              (QStringList{"DBSTATdb202612112359.log", "DBSTATdb202612120001.log", "DBSTATdb20261212000101.log",
                           "DBSTATdb20261212000102.log"}));
    EXPECT_TRUE(SnapshotNames({"h:5432", "db"}, databases, dir.filePath("missing")).isEmpty());
}

// Databases of one data folder whose names the file name cannot tell apart: "oracle1" and
// "oracle112" (the second's name reads as the first's with a counter), "売上/2024:a" and
// "売上2024a" (one file-safe name), and one database name on two servers. Each sees, and so
// deletes, only its own snapshots; an earlier version's file (no owner in it) shows for the
// one database of the server that could have written its name, and for none when two could.
TEST(StatSnapshot, EachDatabaseOfAFolderSeesOnlyItsOwnSnapshots)
{
    QTemporaryDir dir;
    const QDateTime at(QDate(2026, 12, 17), QTime(0, 43));
    struct Save {
        TSnapshotOwner owner;
        QString file;
    };
    QList<Save> saves = {{{"srv:5432", "oracle112"}, {}}, {{"srv:5432", "oracle1"}, {}}, {{"srv:5432", "売上/2024:a"}, {}},
                         {{"srv:5432", "売上2024a"}, {}},  {{"srv:5432", "db\\\r\nx"}, {}}, {{"other:5432", "oracle1"}, {}}};
    for (qsizetype i = 0; i < saves.size(); ++i)
        saves[i].file = QFileInfo(WriteSnapshot(saves[i].owner, {{"datid", "s" + QString::number(i)}}, at, dir.path())).fileName();
    EXPECT_EQ(saves.at(0).file, "DBSTAToracle112202612170043.log");
    EXPECT_EQ(saves.at(3).file, "DBSTAT売上2024a20261217004301.log") << "the cleaned name of 売上/2024:a took the minute";
    // Earlier versions' files, which name no owner.
    Touch(dir.filePath("DBSTAToracle1202612010900.log"), "datid\told1\r\n");
    Touch(dir.filePath("DBSTAT売上2024a202612010900.log"), "datid\told2\r\n");
    Touch(dir.filePath("DBSTAToracle112202612010900.log"), "datid\told3\r\n");

    const QStringList server = {"postgres", "oracle1", "oracle112", "売上/2024:a", "売上2024a", "db\\\r\nx"};
    bool asked = false;
    const auto databases = [&] {
        asked = true;
        return server;
    };
    auto values = [&](const TSnapshotOwner &Owner) {
        QStringList out;
        for (const QString &name : SnapshotNames(Owner, databases, dir.path())) {
            QList<TSnapshotLine> lines;
            std::optional<TSnapshotOwner> owner;
            EXPECT_TRUE(ReadSnapshot(dir.filePath(name), lines, &owner));
            EXPECT_EQ(lines.size(), 1) << "the owner's lines are no items";
            out << FileNameToDate(name, Owner.Database) + " " + (lines.isEmpty() ? QString() : lines.first().second);
        }
        return out;
    };
    struct Case {
        TSnapshotOwner owner;
        QStringList seen;
    };
    const QList<Case> cases = {
        {{"srv:5432", "oracle1"}, {"26/12/01 09:00 old1", "26/12/17 00:43 s1"}},
        {{"srv:5432", "oracle112"}, {"26/12/01 09:00 old3", "26/12/17 00:43 s0"}},
        {{"other:5432", "oracle1"}, {"26/12/01 09:00 old1", "26/12/17 00:43 s5"}},
        {{"srv:5432", "売上/2024:a"}, {"26/12/17 00:43 s2"}},
        {{"srv:5432", "売上2024a"}, {"26/12/17 00:43 s3"}},
        {{"srv:5432", "db\\\r\nx"}, {"26/12/17 00:43 s4"}},
        {{"srv:5432", "postgres"}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(values(c.owner), c.seen) << c.owner.Server.toStdString() << " " << c.owner.Database.toStdString();

    // The server's databases are read only for a file that names no owner.
    QTemporaryDir alone;
    WriteSnapshot({"srv:5432", "oracle1"}, {{"datid", "1"}}, at, alone.path());
    asked = false;
    EXPECT_EQ(SnapshotNames({"srv:5432", "oracle1"}, databases, alone.path()).size(), 1);
    EXPECT_FALSE(asked);
}

TEST(StatSnapshot, WritesWholeFilesInTheSystemCodePageAndNeverOverAnother)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("stat/sub"); // created when missing
    const QDateTime at(QDate(2026, 12, 11), QTime(23, 57, 30));
    const QList<TSnapshotLine> lines = {{"datid", "16384"}, {"datname", "売上"}, {"stats_reset", ""}};
    const TSnapshotOwner owner{"127.0.0.1:5432", "売上/2024"};
    const QString first = WriteSnapshot(owner, lines, at, folder);
    EXPECT_EQ(QFileInfo(first).fileName(), "DBSTAT売上2024202612112357.log");
    const QByteArray bytes = Read(first);
    EXPECT_EQ(bytes, QByteArray("datid\t16384\r\ndatname\t\x94\x84\x8f\xe3\r\nstats_reset\t\r\n"
                                "@server\t127.0.0.1:5432\r\n@database\t\x94\x84\x8f\xe3/2024\r\n"));
    // The same minute again: the counter, and the first file as it was.
    const QString second = WriteSnapshot(owner, {{"datid", "1"}}, at, folder);
    EXPECT_EQ(QFileInfo(second).fileName(), "DBSTAT売上202420261211235701.log");
    EXPECT_EQ(Read(first), bytes);
    EXPECT_EQ(QFileInfo(WriteSnapshot(owner, {}, at, folder)).fileName(), "DBSTAT売上202420261211235702.log");
    // No temporary file stays behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);

    // A value CP932 has no form for: UTF-8 with its mark, never "?".
    const QString utf = WriteSnapshot({"h:1", "db"}, {{"datname", "Grüße €"}}, at, folder);
    EXPECT_EQ(Read(utf), QByteArray("\xEF\xBB\xBF") + QString("datname\tGrüße €\r\n@server\th:1\r\n@database\tdb\r\n").toUtf8());
    QList<TSnapshotLine> back;
    std::optional<TSnapshotOwner> whose;
    ASSERT_TRUE(ReadSnapshot(utf, back, &whose));
    EXPECT_EQ(back, (QList<TSnapshotLine>{{"datname", "Grüße €"}}));
    EXPECT_EQ(whose, (TSnapshotOwner{"h:1", "db"}));
    ASSERT_TRUE(ReadSnapshot(first, back, &whose));
    EXPECT_EQ(back, lines);
    EXPECT_EQ(whose, owner);
    EXPECT_FALSE(ReadSnapshot(dir.filePath("missing.log"), back, &whose));
    EXPECT_TRUE(back.isEmpty());
    EXPECT_FALSE(whose.has_value());

    // A folder that cannot be made: an error naming it, nothing written.
    Touch(dir.filePath("plain"));
    try {
        WriteSnapshot({"h:1", "db"}, lines, at, dir.filePath("plain/stat"));
        ADD_FAILURE() << "no error";
    } catch (const TkdFileError &e) {
        EXPECT_TRUE(e.Message().contains("plain")) << e.Message().toStdString();
    }
}

TEST(StatSnapshot, ReadsLinesWithAndWithoutMarksAndTabs)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        QList<TSnapshotLine> lines;
    };
    const QList<Case> cases = {
        {"CP932", QByteArray("a\t\x94\x84\x8f\xe3\r\nb\t2\r\n"), {{"a", "売上"}, {"b", "2"}}},
        {"UTF-8 mark", QByteArray("\xEF\xBB\xBF") + QString("a\t売上\r\n").toUtf8(), {{"a", "売上"}}},
        {"UTF-16 mark", QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(u"a\tü\r\n"), 10), {{"a", "ü"}}},
        {"no TAB, a second TAB, no last line end", "whole line\r\nk\tv\tw\r\nlast\t9", {{"", "whole line"}, {"k", "v\tw"}, {"last", "9"}}},
        {"LF only", "a\t1\nb\t2\n", {{"a", "1"}, {"b", "2"}}},
        {"empty", "", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseSnapshot(c.bytes), c.lines) << c.what;
}

TEST(StatSnapshot, ColumnsFillByLineWhenTheCountsMatchElseByName)
{
    const QStringList items = {"datid", "datname", "xact_commit"};
    // As many lines as rows: line j fills row j whatever its key.
    EXPECT_EQ(SnapshotColumn(items, {{"x", "1"}, {"y", "2"}, {"z", "3"}}), (QStringList{"1", "2", "3"}));
    // Otherwise by name: missing items stay empty, unknown keys are dropped.
    EXPECT_EQ(SnapshotColumn(items, {{"xact_commit", "9"}, {"datid", "5"}}), (QStringList{"5", "", "9"}));
    EXPECT_EQ(SnapshotColumn(items, {{"xact_commit", "9"}, {"session_time", "1.5"}, {"temp_files", "0"}, {"datid", "5"}}),
              (QStringList{"5", "", "9"}));
    EXPECT_EQ(SnapshotColumn(items, {}), (QStringList{"", "", ""}));
}

TEST(StatSnapshot, IncrementsSubtractCountersExactly)
{
    struct Case {
        QString newer, older, diff;
    };
    const QList<Case> cases = {
        {"120", "100", "20"},
        {"100", "120", "-20"},                                      // a counter reset between
        {"9223372036854775807", "1", "9223372036854775806"},        // 64-bit counters stay whole
        {"9223372036854775807", "-9223372036854775808", "18446744073709551615"},
        {"1234.567", "1000.5", "234.067"},                          // decimal milliseconds
        {"0.3", "0.1", "0.2"},                                      // exact, not 0.19999…
        {"2.5", "0.5", "2"},
        {"1e3", "1", "999"},
        {"vantor_test", "vantor_test", "0"},                        // names count 0
        {"2026/12/11 23:57:00", "2026/12/10 10:00:00", "0"},        // dates count 0
        {"", "", "0"},
        {"15", "", "15"},
        {"", "7", "-7"},
        {" 5", "1", "-1"},                                           // blanks make no number
        {"1,000", "1", "-1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IncrementText(c.newer, c.older), c.diff) << c.newer.toStdString() << " - " << c.older.toStdString();

    // Current, newest, oldest: each column less the next older; the oldest stays absolute.
    QList<QStringList> columns = {{"30", "db", "7.5"}, {"20", "db", "2.25"}, {"5", "db", "1"}};
    ApplyIncrements(columns);
    EXPECT_EQ(columns, (QList<QStringList>{{"10", "0", "5.25"}, {"15", "0", "1.25"}, {"5", "db", "1"}}));
    QList<QStringList> alone = {{"30", "db"}};
    ApplyIncrements(alone);
    EXPECT_EQ(alone, (QList<QStringList>{{"30", "db"}})) << "no snapshot column: nothing changes";
}

} // namespace

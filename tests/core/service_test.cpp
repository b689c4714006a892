// File encodings, the WHERE history files, running client programs with their output,
// the client folder look-up and the double-byte test.
#include "core/kdsub_service.h"
#include "core/settings_fixture.h"
#include "support/qstring_printer.h"
#include "support/shared_folder.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(FileEncoding, OptionValuesAndByteOrderMarks)
{
    struct Case { int option; TFileEncoding encoding; QByteArray encodedA; };
    const Case cases[] = {
        {0, TFileEncoding::Ansi, QByteArray("\x82\xa0", 2)},
        {1, TFileEncoding::Utf7, QByteArray("+MEI-")},
        {2, TFileEncoding::Utf8, QByteArray("\xEF\xBB\xBF\xE3\x81\x82", 6)},
        {3, TFileEncoding::Utf16LE, QByteArray("\xFF\xFE\x42\x30", 4)},
        {4, TFileEncoding::Utf16BE, QByteArray("\xFE\xFF\x30\x42", 4)},
        {7, TFileEncoding::Ansi, QByteArray("\x82\xa0", 2)},
        {0x102, TFileEncoding::Utf8, QByteArray("\xEF\xBB\xBF\xE3\x81\x82", 6)}, // low byte counts
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetFileEncoding(c.option), c.encoding) << c.option;
        EXPECT_EQ(EncodeFileText(u("あ"), c.encoding), c.encodedA) << c.option;
        EXPECT_EQ(DecodeFileText(c.encodedA, c.encoding), u("あ")) << c.option;
    }
    // without a byte-order mark the text reads the same; the mark of another encoding is text
    EXPECT_EQ(DecodeFileText(QByteArray("\xE3\x81\x82", 3), TFileEncoding::Utf8), u("あ"));
    const QString text = u("SELECT * FROM 社員 WHERE 名前 = 'ｶﾅ';\r\n");
    for (TFileEncoding e : {TFileEncoding::Ansi, TFileEncoding::Utf7, TFileEncoding::Utf8,
                            TFileEncoding::Utf16LE, TFileEncoding::Utf16BE})
        EXPECT_EQ(DecodeFileText(EncodeFileText(text, e), e), text);
}

TEST(WhereHistory, FileNameAndEmptyTable)
{
    QTemporaryDir dir;
    // Ordinary names keep the file they always had; every other character a file name cannot
    // hold, and "%" and ".", are written as %XX, so no two tables share a file.
    struct Case { QString schema, table, file; };
    const Case cases[] = {
        {u("hr"), u("社員"), u("hr.社員.ini")},
        {u("s"), u("pt "), u("s.pt .ini")},
        {u("s"), u("p\"t"), u("s.p%22t.ini")},
        {u("s"), u("pt"), u("s.pt.ini")},
        {u("a/b"), u("c:d"), u("a%2Fb.c%3Ad.ini")},
        {u("kb.x"), u("y"), u("kb%2Ex.y.ini")},
        {u("kb"), u("x.y"), u("kb.x%2Ey.ini")},
        {u("%"), u("%"), u("%25.%25.ini")},
        {u("s"), u("a*?\\<>|\r\n"), u("s.a%2A%3F%5C%3C%3E%7C%0D%0A.ini")},
    };
    QSet<QString> files;
    for (const Case &c : cases) {
        EXPECT_EQ(WhereHistoryFile(dir.path(), c.schema, c.table), dir.path() + u("/") + c.file) << c.table.toStdString();
        EXPECT_EQ(TableIniFile(dir.path(), c.schema, c.table), WhereHistoryFile(dir.path(), c.schema, c.table));
        files.insert(c.file);
    }
    EXPECT_EQ(files.size(), int(std::size(cases)));
    // The object list's search history keeps its own file, which no table's file can be.
    EXPECT_EQ(FindHistoryFile(dir.path() + u("/")), dir.path() + u("/%.%.ini"));
    // A name longer than a file name may be is cut and told apart by a digest of the whole.
    const QString dots(63, u'.');
    const QString longName = WhereHistoryFile(dir.path(), dots, dots);
    EXPECT_LE(QFileInfo(longName).fileName().toUtf8().size(), 255);
    EXPECT_TRUE(longName.endsWith(u(".ini")));
    EXPECT_NE(longName, WhereHistoryFile(dir.path(), dots, dots.left(62)));
    SaveWhereHistory(dots, dots, {u("x = 1")}, dir.path(), TFileEncoding::Utf8);
    EXPECT_EQ(LoadWhereHistory(dots, dots, dir.path(), TFileEncoding::Utf8), QStringList{u("x = 1")});

    const QString folder = dir.filePath(u("sub/temp"));
    EXPECT_TRUE(LoadWhereHistory(u("s"), QString(), folder, TFileEncoding::Utf8).isEmpty());
    EXPECT_FALSE(QDir(folder).exists()); // touched nothing
    // saving does not test the table name
    SaveWhereHistory(u("s"), QString(), {u("x = 1")}, folder, TFileEncoding::Utf8);
    EXPECT_TRUE(QFile::exists(folder + u("/s..ini")));
}

TEST(WhereHistory, RoundTripGapsLimitAndOtherSections)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString file = WhereHistoryFile(folder, u("hr"), u("社員"));
    for (TFileEncoding e : {TFileEncoding::Ansi, TFileEncoding::Utf16LE, TFileEncoding::Utf8}) {
        writeAll(file, EncodeFileText(u("[COLUMN]\r\nWidth0=80\r\n[WHERE]\r\n00=id = 1\r\n05=名前 = 'ｶﾅ'\r\n[OTHER]\r\nx=y\r\n"), e));
        EXPECT_EQ(LoadWhereHistory(u("hr"), u("社員"), folder, e), (QStringList{u("id = 1"), u("名前 = 'ｶﾅ'")}));
    }

    const TFileEncoding e = TFileEncoding::Utf8;
    QStringList many;
    for (int i = 0; i < 25; ++i)
        many << QStringLiteral("c = %1").arg(i);
    SaveWhereHistory(u("hr"), u("社員"), many, folder, e);
    const QStringList loaded = LoadWhereHistory(u("hr"), u("社員"), folder, e);
    EXPECT_EQ(loaded, many.mid(0, 20));
    const QString text = DecodeFileText(readAll(file), e);
    EXPECT_TRUE(readAll(file).startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(text.contains(u("19=c = 19")));
    EXPECT_FALSE(text.contains(u("20=")));
    // the other sections are kept
    EXPECT_TRUE(text.contains(u("[COLUMN]\r\nWidth0=80\r\n")));
    EXPECT_TRUE(text.contains(u("[OTHER]\r\nx=y\r\n")));
}

TEST(WhereHistory, ShorterListRemovesTheRest)
{
    QTemporaryDir dir;
    const TFileEncoding e = TFileEncoding::Utf8;
    const QStringList five{u("a = 1"), u("a = 2"), u("a = 3"), u("a = 4"), u("a = 5")};
    SaveWhereHistory(u("s"), u("t"), five, dir.path(), e);
    SaveWhereHistory(u("s"), u("t"), {u("b = 1"), u("a = 1"), u("a = 2")}, dir.path(), e);
    EXPECT_EQ(LoadWhereHistory(u("s"), u("t"), dir.path(), e),
              (QStringList{u("b = 1"), u("a = 1"), u("a = 2")}));
    SaveWhereHistory(u("s"), u("t"), {}, dir.path(), e);
    EXPECT_TRUE(LoadWhereHistory(u("s"), u("t"), dir.path(), e).isEmpty());
}

TEST(WhereHistory, FileErrorsAreRaised)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(u("plainfile"));
    writeAll(blocker, "x");
    // a folder that cannot be created because a file stands in its way
    EXPECT_THROW(LoadWhereHistory(u("s"), u("t"), blocker + u("/sub"), TFileEncoding::Utf8), TkdFileError);
    EXPECT_THROW(SaveWhereHistory(u("s"), u("t"), {u("x")}, blocker + u("/sub"), TFileEncoding::Utf8), TkdFileError);
}

// A table's WHERE history in a shared work folder where another user planted a link to the
// user's notes at its name, or a file of their own: saving and loading refuse it with the
// file named, and the notes and their file stay as they were. Before, the save wrote the
// conditions through the link into the notes (made 0600) and replaced the other user's file.
TEST(WhereHistory, APlantedLinkOrAnotherUsersFileIsRefusedByName)
{
    const struct {
        const char *what;
        bool link;
        const char *said;
    } cases[] = {{"a link", true, " はシンボリックリンクのため"}, {"another user's file", false, " は他のユーザー nobody (UID 65534) のファイルのため"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TSharedFolder s;
        const QString file = WhereHistoryFile(s.Shared, u("public"), u("emp"));
        const QString name = QFileInfo(file).fileName();
        const QByteArray theirs = "[WHERE]\r\n00=theirs\r\n";
        if (c.link)
            s.PlantLink(name);
        else
            s.PlantFile(name, theirs);
        for (const bool save : {true, false}) {
            try {
                if (save)
                    SaveWhereHistory(u("public"), u("emp"), {u("salary > 1000")}, s.Shared, TFileEncoding::Utf8);
                else
                    LoadWhereHistory(u("public"), u("emp"), s.Shared, TFileEncoding::Utf8);
                ADD_FAILURE() << (save ? "saved" : "loaded");
            } catch (const TkdFileError &e) {
                EXPECT_TRUE(e.Message().contains(file + QString::fromUtf8(c.said))) << e.Message().toStdString();
            }
        }
        EXPECT_EQ(s.NotesNow(), testsupport::TSharedFolder::NotesText());
        EXPECT_EQ(s.NotesMode(), 0644);
        if (!c.link) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), theirs);
        }
    }
}

struct Collected {
    QStringList lines;
    int batches = 0;
    TkdProcessRunner::LineSink sink()
    {
        return [this](const QStringList &l) { lines += l; ++batches; };
    }
};

TEST(RunWithOutput, MissingProgramReportsNotStarted)
{
    Collected c;
    TRunResult r;
    EXPECT_FALSE(RunWithOutput(u("/nonexistent/vantor-no-such-program --x"), c.sink(), &r));
    EXPECT_FALSE(r.Started);
    EXPECT_FALSE(r.ErrorText.isEmpty());
    EXPECT_TRUE(c.lines.isEmpty());
    EXPECT_FALSE(RunWithOutput(QString(), c.sink(), &r));
}

TEST(RunWithOutput, LinesOfBothChannelsAndExitStatus)
{
    Collected c;
    TRunResult r;
    ASSERT_TRUE(RunWithOutput(u("sh -c \"printf 'one\\r\\ntwo\\n'; echo err 1>&2; printf 'last'; exit 3\""), c.sink(), &r));
    EXPECT_TRUE(r.Started);
    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_FALSE(r.Crashed);
    EXPECT_FALSE(r.Stopped);
    EXPECT_EQ(c.lines.size(), 4);
    EXPECT_EQ(c.lines.indexOf(u("one")) + 1, c.lines.indexOf(u("two")));
    EXPECT_TRUE(c.lines.contains(u("err")));
    EXPECT_EQ(c.lines.back(), u("last")); // a last line without a break is still shown
}

TEST(RunWithOutput, DecodesUtf8AndCp932)
{
    Collected c;
    // the command line is split at blanks outside double quotes
    ASSERT_TRUE(RunWithOutput(u("printf \"\\202\\240\\n\\343\\201\\202\\n\""), c.sink()));
    EXPECT_EQ(c.lines, (QStringList{u("あ"), u("あ")}));
}

TEST(RunWithOutput, ManyLinesArriveInBatches)
{
    Collected c;
    TRunResult r;
    ASSERT_TRUE(RunWithOutput(u("seq 1 200000"), c.sink(), &r));
    EXPECT_EQ(r.ExitCode, 0);
    ASSERT_EQ(c.lines.size(), 200000);
    EXPECT_EQ(c.lines.front(), u("1"));
    EXPECT_EQ(c.lines.back(), u("200000"));
    EXPECT_LT(c.batches, 2000);
}

TEST(RunWithOutput, HangingChildCanBeStopped)
{
    TkdProcessRunner runner;
    runner.SetStopGraceMs(500);
    Collected c;
    // the child ignores the polite request, so it has to be killed
    QObject::connect(&runner, &TkdProcessRunner::Started, &runner, [&] {
        QTimer::singleShot(200, &runner, [&] { runner.Stop(); });
    });
    const TRunResult r = runner.Run(u("sh -c \"trap '' TERM; echo ready; sleep 60\""), c.sink());
    EXPECT_TRUE(r.Started);
    EXPECT_TRUE(r.Stopped);
    EXPECT_TRUE(r.Crashed);
    EXPECT_FALSE(runner.IsRunning());
    EXPECT_EQ(c.lines, QStringList{u("ready")});
}

// The child's pipes are read in slices with rests between them: lines must still reach the
// sink while the child runs (a run that showed them only at the end would last 30 s and not
// be stopped), on both channels and again after each pause of the child.
TEST(RunWithOutput, LinesArriveWhileTheChildRuns)
{
    TkdProcessRunner runner;
    runner.SetStopGraceMs(500);
    QStringList seen;
    bool whileRunning = true;
    const TRunResult r = runner.Run(
        u("sh"), {u("-c"), u("echo one; sleep 0.1; echo two 1>&2; sleep 0.1; echo three; exec sleep 30")},
        QProcessEnvironment(), [&](const QStringList &lines) {
            seen += lines;
            whileRunning = whileRunning && runner.IsRunning();
            if (seen.size() == 3)
                runner.Stop();
        });
    EXPECT_TRUE(r.Stopped);
    EXPECT_TRUE(whileRunning);
    seen.sort();
    EXPECT_EQ(seen, (QStringList{u("one"), u("three"), u("two")}));
}

// A program the child leaves running keeps the pipes open: the run ends with the child and
// shows what was written, without waiting for the end of the pipes.
TEST(RunWithOutput, AProgramLeftRunningDoesNotHoldTheRun)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(u("pid"));
    Collected c;
    TkdProcessRunner runner;
    const TRunResult r = runner.Run(u("sh"), {u("-c"), u("echo started; printf tail; sleep 30 & echo $! > \"$0\""), pidFile},
                                    QProcessEnvironment(), c.sink());
    const pid_t left = pid_t(readAll(pidFile).trimmed().toInt());
    ASSERT_GT(left, 0);
    const bool stillThere = QFile::exists(u("/proc/%1").arg(left));
    ::kill(left, SIGKILL);
    EXPECT_TRUE(stillThere);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(c.lines, (QStringList{u("started"), u("tail")}));
}

// Output larger than a pipe holds, as one line without a break, arrives whole.
TEST(RunWithOutput, LongLineWithoutBreakArrivesWhole)
{
    Collected c;
    TkdProcessRunner runner;
    runner.Run(u("sh"), {u("-c"), u("head -c 300000 /dev/zero | tr '\\000' x 1>&2")}, QProcessEnvironment(), c.sink());
    ASSERT_EQ(c.lines.size(), 1);
    EXPECT_EQ(c.lines.front().size(), 300000);
    EXPECT_TRUE(c.lines.front() == QString(300000, QLatin1Char('x')));
}

// Every run closes the pipes it made, whether the child ended, was stopped or left a program
// running that still holds them. (A program that
// cannot start is left out: QProcess of Qt 6.4 itself keeps one descriptor of each failed
// start, with or without these pipes.)
TEST(RunWithOutput, RunsLeaveNoDescriptorsOpen)
{
    const auto openFds = [] { return QDir(u("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(); };
    Collected c;
    RunWithOutput(u("echo warm"), c.sink()); // whatever Qt opens once for child processes
    const qsizetype before = openFds();
    for (int i = 0; i < 3; ++i) {
        RunWithOutput(u("sh -c \"echo out; echo err 1>&2\""), c.sink());
        RunWithOutput(u("sh -c \"sleep 1 &\""), c.sink()); // the pipes outlive the child
        TkdProcessRunner runner;
        QObject::connect(&runner, &TkdProcessRunner::Started, &runner, [&] { runner.Stop(); });
        runner.Run(u("sleep 30"), c.sink());
    }
    EXPECT_EQ(openFds(), before);
}

TEST(LineSplitter, JoinsCharactersSplitOverReads)
{
    TkdLineSplitter s;
    const QByteArray utf8 = u("日本語\r\n").toUtf8();
    QStringList lines;
    for (char b : utf8)
        lines += s.Feed(QByteArray(1, b));
    EXPECT_EQ(lines, QStringList{u("日本語")});
    EXPECT_TRUE(s.Feed("\x82").isEmpty());
    EXPECT_EQ(s.Feed("\xa0\n"), QStringList{u("あ")});
    EXPECT_TRUE(s.Feed("tail\r").isEmpty());
    EXPECT_EQ(s.Finish(), QStringList{u("tail")});
    EXPECT_TRUE(s.Finish().isEmpty());
    EXPECT_EQ(s.Feed("\n\n"), (QStringList{u(""), u("")}));
}

TEST(ClientFolder, SixtyFourBitClientWins)
{
    struct Case { QMap<QString, QString> values; bool parent; QString expected; };
    const QString cl32 = u("\\SOFTWARE\\FUJITSU\\SymfowareSV\\CL32");
    const QString cl64 = u("\\SOFTWARE\\FUJITSU\\SymfowareSV\\CL64");
    const Case cases[] = {
        {{{cl32, u("/opt/c32")}, {cl64, u("/opt/c64")}}, true, u("/opt/c64")},
        {{{cl32, u("/opt/c32")}}, true, u("/opt/c32")},
        {{{cl64, u("/opt/c64")}}, true, u("/opt/c64")},
        {{{cl32, u("/opt/c32")}}, false, u("")},
        {{}, true, u("")},
    };
    for (const Case &c : cases) {
        SymfowareClientFolder().clear();
        TMachineKeys keys;
        keys.KeyExists = [&](const QString &k) { return c.parent && k == u("\\SOFTWARE\\FUJITSU\\SymfowareSV"); };
        keys.FirstValue = [&](const QString &k) -> std::optional<QString> {
            if (!c.values.contains(k))
                return std::nullopt;
            return c.values.value(k);
        };
        FindSymfowareClientFolder(keys);
        EXPECT_EQ(SymfowareClientFolder(), c.expected);
        // once found, it is not searched again
        int calls = 0;
        keys.KeyExists = [&](const QString &) { ++calls; return true; };
        FindSymfowareClientFolder(keys);
        EXPECT_EQ(calls, c.expected.isEmpty() ? 1 : 0);
    }
    SymfowareClientFolder().clear();
}

class ClientFolderFromMachineSettings : public FreshSettingsTest {};

TEST_F(ClientFolderFromMachineSettings, ReadsTheFirstValueOfTheClientKeys)
{
    SymfowareClientFolder().clear();
    FindSymfowareClientFolder();
    EXPECT_EQ(SymfowareClientFolder(), u("")); // no machine file: not installed
    {
        settings::SettingsStore machine(MachineFile());
        ASSERT_TRUE(machine.createKey(u("\\SOFTWARE\\FUJITSU\\SymfowareSV")));
        ASSERT_TRUE(machine.setValue(u("\\SOFTWARE\\FUJITSU\\SymfowareSV\\CL32"), u("Path"),
                                     settings::Value::fromString(u("/opt/symfo32"))));
        ASSERT_TRUE(machine.setValue(u("\\SOFTWARE\\FUJITSU\\SymfowareSV\\CL32"), u("Other"),
                                     settings::Value::fromString(u("/ignored"))));
    }
    FindSymfowareClientFolder();
    EXPECT_EQ(SymfowareClientFolder(), u("/opt/symfo32"));
    SymfowareClientFolder().clear();
}

TEST(SmallServices, ShortFolderPathAndDoubleByte)
{
    QTemporaryDir dir;
    const QString clean = QDir::cleanPath(dir.path());
    EXPECT_EQ(ShortFolderPath(dir.path()), clean + u("/"));
    EXPECT_EQ(ShortFolderPath(dir.path() + u("/")), clean + u("/"));
    EXPECT_EQ(ShortFolderPath(dir.path() + u("/missing")), u(""));
    EXPECT_EQ(ShortFolderPath(QString()), u(""));

    const QString s = u("aあｱ漢😀");
    EXPECT_FALSE(IsDoubleByteChar(s, 1));
    EXPECT_TRUE(IsDoubleByteChar(s, 2));
    EXPECT_FALSE(IsDoubleByteChar(s, 3)); // half-width katakana is one byte
    EXPECT_TRUE(IsDoubleByteChar(s, 4));
    EXPECT_FALSE(IsDoubleByteChar(s, 5)); // not in the code page
    EXPECT_FALSE(IsDoubleByteChar(s, 0));
    EXPECT_FALSE(IsDoubleByteChar(s, 99));
}

} // namespace

TEST(FileDialogs, ExcelFilterFollowsTheExactExtension)
{
    const QString xlsx = QStringLiteral("Excelファイル(*.xlsx)|*.xlsx");
    const QString xls = QStringLiteral("Excelファイル(*.xls)|*.xls");
    const std::pair<const char *, QString> cases[] = {
        {".XLSX", xlsx}, {".xlsx", xls}, {".XLS", xls}, {"", xls}, {"XLSX", xls},
    };
    for (const auto &[ext, filter] : cases)
        EXPECT_EQ(ExcelFileFilterFor(QString::fromUtf8(ext)), filter) << ext;
}

TEST(FileDialogs, PipeFiltersBecomeDialogFilters)
{
    const std::pair<QString, QString> cases[] = {
        // Texts that show their masks stay as they are.
        {QStringLiteral("Excelファイル(*.xlsx)|*.xlsx|すべてのファイル(*.*)|*.*"),
         QStringLiteral("Excelファイル(*.xlsx);;すべてのファイル(*.*)")},
        // Masks the text does not show are added; ";" separates masks.
        {QStringLiteral("SQLファイル|*.sql;*.txt"), QStringLiteral("SQLファイル (*.sql *.txt)")},
        // Parentheses showing other masks than the filter's do not hide the real ones.
        {QStringLiteral("テキスト(*.txt)|*.csv"), QStringLiteral("テキスト(*.txt) (*.csv)")},
        {QStringLiteral("CSV (*.csv;*.tsv)|*.csv;*.tsv"), QStringLiteral("CSV (*.csv;*.tsv)")},
        {QString(), QString()},
    };
    for (const auto &[pipe, qt] : cases)
        EXPECT_EQ(QtFileFilter(pipe), qt) << pipe.toStdString();
}

// The SQL history as the user keeps it: the work folder (作業ファイル作成先) and the number of
// statements (SQL履歴数) changed in the options dialog, statements run in the SQL window,
// 前(P) in the window, the program closed and started again on the same settings file; the
// files on disk judged.
#include "app/option_run.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kdhistoryindex.h"
#include "core/kdsub_service.h"
#include "sqltools/fsql_fixture.h"
#include "../core/msghook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

using namespace sqlwindowtest;

class SqlHistoryRouteTest : public SqlWindowTest
{
protected:
    // The options dialog of the main window, its boxes set by `act`, ended with OK.
    void Options(const std::function<void(TfrmOption *)> &act)
    {
        ASSERT_TRUE(RunOptionsCommand(Main, act, true));
        Flush();
    }
    // Closes the program as the user does (options and history written at exit) and starts
    // it again: a new main window reads the same settings file, the history index among them.
    void Restart()
    {
        SqlWindowTest::Restart(Main->DefaultCloseSteps());
        ASSERT_NE(SQLHistoryList(), QStringList{QStringLiteral("from the run before")});
    }
    // 前(P): the older statement, shown in the window.
    QString Prev()
    {
        Window->actPrevExecute();
        Flush();
        return Window->txtSQL->text();
    }
    static QStringList Index(const QString &Folder) { return LoadSQLHistoryIndex(Folder + QStringLiteral("SQLLOG.IDX")); }
    static QStringList Files(const QString &Folder)
    {
        return QDir(Folder).entryList({QStringLiteral("SQLLOG*.SQL")}, QDir::Files, QDir::Name);
    }
    static QString Text(const QString &Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? DecodeFileText(f.readAll(), GetFileEncoding()) : QString();
    }
};

} // namespace

// 作業ファイル作成先 changed to an empty folder: the statements run there are that folder's
// history, its index names only its own files, 前(P) recalls them, also after a restart, and the
// old folder keeps its history, reached again by switching back. Before, the new folder's index
// took the old folder's names (SQLLOG2, SQLLOG1 with no SQLLOG1 there), 前 recalled an empty
// text, and the exit wrote the old list into the new folder.
TEST_F(SqlHistoryRouteTest, AHistoryWrittenIntoANewWorkFolderNamesOnlyItsOwnFiles)
{
    const QString first = Temp.path() + QStringLiteral("/");
    const QString second = Temp.path() + QStringLiteral("/second/");
    ASSERT_TRUE(QDir().mkpath(second));
    Open();
    ScriptedMessageBoxes boxes;
    Run(QStringLiteral("SELECT 'old one' AS c"));
    Run(QStringLiteral("SELECT 'old two' AS c"));
    ASSERT_EQ(Index(first), (QStringList{QStringLiteral("SQLLOG2.SQL"), QStringLiteral("SQLLOG1.SQL")}));

    Options([&](TfrmOption *d) { d->txtTempDir->setText(second); });
    ASSERT_EQ(TempFolder(), second);
    Run(QStringLiteral("SELECT 'new' AS c"));
    EXPECT_EQ(Index(second), QStringList{QStringLiteral("SQLLOG1.SQL")}) << "the new folder's index names the old folder's files";
    EXPECT_EQ(Files(second), QStringList{QStringLiteral("SQLLOG1.SQL")});
    EXPECT_EQ(Text(second + QStringLiteral("SQLLOG1.SQL")), QStringLiteral("SELECT 'new' AS c\r\n"));
    EXPECT_EQ(Prev(), QStringLiteral("SELECT 'new' AS c")) << "nothing older in this folder: the window keeps the newest";
    // The old folder is as it was.
    EXPECT_EQ(Index(first), (QStringList{QStringLiteral("SQLLOG2.SQL"), QStringLiteral("SQLLOG1.SQL")}));
    EXPECT_EQ(Text(first + QStringLiteral("SQLLOG2.SQL")), QStringLiteral("SELECT 'old two' AS c\r\n"));

    SQLHistoryList() = QStringList{QStringLiteral("from the run before")}; // read again at the start
    Restart();
    EXPECT_EQ(Index(second), QStringList{QStringLiteral("SQLLOG1.SQL")}) << "the exit wrote the old list into the new folder";
    EXPECT_EQ(Index(first), (QStringList{QStringLiteral("SQLLOG2.SQL"), QStringLiteral("SQLLOG1.SQL")}));
    EXPECT_EQ(SQLHistoryList(), QStringList{QStringLiteral("SQLLOG1.SQL")});
    Open();
    EXPECT_EQ(Prev(), QStringLiteral("SELECT 'new' AS c"));

    // Back to the first folder: its history is there again, newest first.
    Options([&](TfrmOption *d) { d->txtTempDir->setText(first); });
    Window->txtSQL->clear();
    Window->FLog = -1;
    EXPECT_EQ(Prev(), QStringLiteral("SELECT 'old two' AS c"));
    EXPECT_EQ(Prev(), QStringLiteral("SELECT 'old one' AS c"));
}

// SQL履歴数 lowered from 32 to 3: after the next run the history holds 3 statements and the
// folder holds their 3 files, no other statement. Before, the files of the statements that
// left the history stayed on the disk, listed nowhere.
TEST_F(SqlHistoryRouteTest, StatementsThatLeaveTheHistoryLeaveTheDisk)
{
    const QString folder = Temp.path() + QStringLiteral("/");
    Open();
    ScriptedMessageBoxes boxes;
    for (int i = 1; i <= 8; ++i)
        Run(QStringLiteral("SELECT 'secret %1' AS c").arg(i));
    ASSERT_EQ(Files(folder).size(), 8);
    Options([](TfrmOption *d) { d->txtSQLBuf->setText(QStringLiteral("3")); });
    ASSERT_EQ(TkdOption::Global().SQLBuf, 3);
    Run(QStringLiteral("SELECT 'last' AS c"));
    const QStringList index = Index(folder);
    EXPECT_EQ(index, (QStringList{QStringLiteral("SQLLOG1.SQL"), QStringLiteral("SQLLOG8.SQL"), QStringLiteral("SQLLOG7.SQL")}));
    QStringList listed = index;
    listed.sort();
    EXPECT_EQ(Files(folder), listed) << "statements that left the history are still on the disk";
    for (const QString &f : Files(folder))
        for (int i = 1; i <= 6; ++i)
            EXPECT_FALSE(Text(folder + f).contains(QStringLiteral("secret %1'").arg(i))) << f.toStdString();
    // 前 walks the three that are left.
    EXPECT_EQ(Prev(), QStringLiteral("SELECT 'secret 8' AS c"));
    EXPECT_EQ(Prev(), QStringLiteral("SELECT 'secret 7' AS c"));
    EXPECT_EQ(Prev(), QStringLiteral("SELECT 'secret 7' AS c"));
}

// The program started over a damaged index: 3 MiB of random bytes where SQLLOG.IDX was, or
// an index with lines that name no entry among its own. The start says once that the index
// was damaged, keeps only the lines naming entries, and the next statement run is recorded
// under a number whose file nobody has: the older SQLLOG1.SQL the index no longer lists keeps
// its statement. The index written then is sound, and the next start says nothing. Before,
// the start read the whole file without a word, the garbage lines stayed in the index (blank
// rows in 履歴) and the first statement overwrote SQLLOG1.SQL.
TEST_F(SqlHistoryRouteTest, AProgramStartedOverADamagedIndexSaysSoOnceAndOverwritesNoUnlistedFile)
{
    const QString folder = Temp.path() + QStringLiteral("/");
    const QString indexPath = folder + QStringLiteral("SQLLOG.IDX");
    QByteArray randomBytes(3 << 20, '\0');
    QRandomGenerator random(153);
    random.fillRange(reinterpret_cast<quint32 *>(randomBytes.data()), randomBytes.size() / 4);
    const struct {
        const char *what;
        QByteArray damaged;
        QStringList kept;   // the list read at the start
        const char *said;   // in the start's box, after the index's path
        QString recorded;   // the entry the next statement takes
    } cases[] = {
        {"3 MiB of random bytes", randomBytes, {}, "は壊れています。\r\n一覧として読める大きさ (1048576 バイト) を超えているため、先頭の 1048576 バイトだけを読みました。",
         QStringLiteral("SQLLOG3.SQL")},
        {"lines that name no entry", "SQLLOG2.SQL\r\n\x01garbage\r\n../notes.txt\r\nsqllog2.sql\r\nSQLLOG02.SQL\r\n\r\n",
         {QStringLiteral("SQLLOG2.SQL")}, "は壊れています。\r\n履歴のファイル名でない 4 行を読み飛ばしました。", QStringLiteral("SQLLOG3.SQL")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &f : QDir(folder).entryList({QStringLiteral("SQLLOG*")}, QDir::Files))
            QFile::remove(folder + f);
        SQLHistoryList().clear();
        Open();
        {
            ScriptedMessageBoxes boxes;
            Run(QStringLiteral("SELECT 'older one' AS c"));
            Run(QStringLiteral("SELECT 'older two' AS c"));
        }
        ASSERT_EQ(Index(folder), (QStringList{QStringLiteral("SQLLOG2.SQL"), QStringLiteral("SQLLOG1.SQL")}));
        ScriptedMessageBoxes boxes;
        boxes.Answer(IDOK);
        QList<TCloseStep> steps = Main->DefaultCloseSteps();
        steps.append({QStringLiteral("damage"), [&] {
                          QFile f(indexPath);
                          ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                          f.write(c.damaged);
                      }});
        SqlWindowTest::Restart(steps);
        ASSERT_EQ(boxes.Shown().size(), 1);
        // (The random bytes' lines, dropped too, are counted after what is checked here.)
        const QString said = boxes.Last().text;
        EXPECT_TRUE(said.startsWith(QStringLiteral("SQL履歴の一覧 %1 ").arg(QDir::toNativeSeparators(indexPath)) + QString::fromUtf8(c.said)))
            << said.toStdString();
        EXPECT_TRUE(said.endsWith(QStringLiteral("\r\n一覧に載っていない履歴のファイルは上書きしません。"))) << said.toStdString();
        EXPECT_EQ(SQLHistoryList(), c.kept);
        Open();
        Run(QStringLiteral("SELECT 'new' AS c"));
        EXPECT_EQ(Index(folder), QStringList{c.recorded} + c.kept);
        EXPECT_EQ(Text(folder + QStringLiteral("SQLLOG1.SQL")), QStringLiteral("SELECT 'older one' AS c\r\n")) << "an unlisted file overwritten";
        EXPECT_EQ(Text(folder + c.recorded), QStringLiteral("SELECT 'new' AS c\r\n"));
        EXPECT_LT(QFileInfo(indexPath).size(), 100);
        // Started again: the index is sound, nothing to say.
        SqlWindowTest::Restart(Main->DefaultCloseSteps());
        EXPECT_EQ(boxes.Shown().size(), 1);
        EXPECT_EQ(SQLHistoryList(), QStringList{c.recorded} + c.kept);
    }
}

// User-command files: the document written and read back, each reader's rule for missing and
// newer versions, the list order, the file found for a name in another case, and the names
// that can never be a file of the command folder.
#include "core/kdshortcut.h"
#include "core/kdsub_service.h"
#include "core/kdsub_start.h"
#include "core/kdusercmd.h"
#include "support/qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Clears the command folder before and after a test, so a listing sees just the files that test
// wrote. InitializeSharedUnit runs before the folder is first asked for.
class UserCommandFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeSharedUnit();
        QDir(UserCommandFolder()).removeRecursively();
    }
    void TearDown() override { QDir(UserCommandFolder()).removeRecursively(); }
    static void Write(const QString &fileName, const QByteArray &body)
    {
        // SetUp removed the folder, and QFile does not create missing directories, so without this
        // the open below would fail.
        QDir().mkpath(UserCommandFolder());
        QFile f(UserCommandFolder() + fileName);
        // ASSERT_TRUE returns from this helper alone; the calling test is marked failed but runs
        // on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    }
    static QByteArray Read(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened gives an empty array, so the caller fails on its text
        // checks and prints what it got.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(UserCommandFileTest, WrittenDocumentKeepsOrderVersionAndLineBreaks)
{
    TUserCommand c;
    c.Seq = -3;
    c.Name = QStringLiteral("表の件数");
    c.Shortcut = KeySequenceToShortcutCode(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    c.Dialog = true;
    c.Error = true;
    // Mixes a bare LF, a CR LF, a tab, both quote marks, & and <, which an XML attribute must
    // escape or would otherwise change when it is read back.
    c.SQL = QStringLiteral("SELECT count(*)\nFROM \"&OWNER\".\"&NAME\"\r\nWHERE a < 'x&y'\t-- \"q\"");
    // The folder is created on the first write.
    const QString path = UserCommandPath(c.Name);
    EXPECT_EQ(path, UserCommandFolder() + c.Name + QStringLiteral(".cmd"));
    WriteUserCommandFile(path, c);

    const QString text = QString::fromUtf8(Read(path));
    // The dot does not match a line break, so the match also requires the tag to stay on one line
    // from SEQ up to the SQL attribute.
    static const QRegularExpression attrs(QStringLiteral("<USERCMD ([A-Z]+)=.* ([A-Z]+)=.* ([A-Z]+)=.* ([A-Z]+)=.* "
                                                         "([A-Z]+)=.* ([A-Z]+)=.* ([A-Z]+)="));
    const QRegularExpressionMatch m = attrs.match(text);
    ASSERT_TRUE(m.hasMatch()) << qPrintable(text);
    EXPECT_EQ(m.capturedTexts().mid(1), (QStringList{"SEQ", "NAME", "SHORTCUT", "DIALOG", "SQLWINDOW", "ERROR", "SQL"}));
    EXPECT_TRUE(text.contains(QStringLiteral("<KDDOC KDDOC-VERSION=\"2\">")));
    EXPECT_TRUE(text.contains(QStringLiteral("DIALOG=\"1\" SQLWINDOW=\"0\" ERROR=\"1\"")));
    // Line breaks as character references: the attribute is never folded into blanks.
    EXPECT_TRUE(text.contains(QStringLiteral("&#13;&#10;"))) << qPrintable(text);

    // The file carries a version, so the value that stands in for a missing one must make no
    // difference to the result.
    for (double missing : {kMissingVersionAccepted, kMissingVersionRefused}) {
        const TUserCommandRead r = ReadUserCommandFile(path, missing);
        ASSERT_EQ(r.Status, TUserCommandStatus::Ok);
        // The command read back differs from the written one in SQL alone: the bare LF after
        // count(*) becomes CR LF, the existing CR LF is not doubled, and one is added after the
        // last line.
        TUserCommand expected = c;
        // Every line ends with CR LF, the last one too.
        expected.SQL = QStringLiteral("SELECT count(*)\r\nFROM \"&OWNER\".\"&NAME\"\r\nWHERE a < 'x&y'\t-- \"q\"\r\n");
        EXPECT_EQ(r.Command, expected);
    }
    EXPECT_EQ(ShortcutCodeToKeySequence(ReadUserCommandFile(path, 0).Command.Shortcut),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
}

TEST_F(UserCommandFileTest, EachReaderKeepsItsVersionRule)
{
    struct Case {
        const char *body;
        TUserCommandStatus menu;   // missing version accepted
        TUserCommandStatus runner; // missing version refused
    };
    using S = TUserCommandStatus;
    // Version 2 is the highest accepted and fractions count: 1.5 passes, 2.1 does not. An
    // unreadable version is treated like a missing one, so the two readers differ on exactly those
    // two rows. The root name must match in case, and an unclosed document is NotXml rather than
    // Refused.
    const Case cases[] = {
        {"<KDDOC KDDOC-VERSION=\"2\"><USERCMD SEQ=\"4\"/></KDDOC>", S::Ok, S::Ok},
        {"<KDDOC KDDOC-VERSION=\"1.5\"><USERCMD SEQ=\"4\"/></KDDOC>", S::Ok, S::Ok},
        {"<KDDOC><USERCMD SEQ=\"4\"/></KDDOC>", S::Ok, S::Refused},
        {"<KDDOC KDDOC-VERSION=\"x\"><USERCMD SEQ=\"4\"/></KDDOC>", S::Ok, S::Refused},
        {"<KDDOC KDDOC-VERSION=\"2.1\"><USERCMD SEQ=\"4\"/></KDDOC>", S::Refused, S::Refused},
        {"<kddoc KDDOC-VERSION=\"2\"><USERCMD SEQ=\"4\"/></kddoc>", S::Refused, S::Refused},
        {"<KDDOC KDDOC-VERSION=\"2\"><USERCMD SEQ=\"4\">", S::NotXml, S::NotXml},
    };
    for (const Case &c : cases) {
        // Opening for writing truncates, so one file name can serve the whole table.
        Write(QStringLiteral("X.cmd"), c.body);
        const QString path = UserCommandFolder() + QStringLiteral("X.cmd");
        EXPECT_EQ(ReadUserCommandFile(path, kMissingVersionAccepted).Status, c.menu) << c.body;
        EXPECT_EQ(ReadUserCommandFile(path, kMissingVersionRefused).Status, c.runner) << c.body;
        // Starts at -1 so that a reader which left the outputs untouched would show up.
        int seq = -1, shortcut = -1;
        ReadCommandFile(path, &seq, &shortcut);
        // ReadCommandFile follows the menu's rule and has no status to return: a file that is not
        // Ok gives 0. The unclosed document gives 0 too, although its SEQ="4" stands before the
        // break.
        EXPECT_EQ(seq, c.menu == S::Ok ? 4 : 0) << c.body;
        // GetCommandValue follows the stricter rule and throws where the status reader returns
        // Refused or NotXml.
        if (c.runner == S::Ok) {
            EXPECT_EQ(GetCommandValue(path).Seq, 4);
        } else {
            try {
                GetCommandValue(path);
                ADD_FAILURE() << c.body;
            } catch (const TkdFileError &e) {
                // Why, and the file on the next line.
                const QString why = c.runner == S::NotXml ? UnknownFormatText() : UnsupportedVersionText();
                EXPECT_EQ(e.Message(), why + QStringLiteral("\r\n") + path);
            }
        }
    }
    // Flags: "1", any other non-zero number and "true" tick; no USERCMD element gives blanks.
    Write(QStringLiteral("F.cmd"), "<KDDOC KDDOC-VERSION=\"2\"><OTHER/><USERCMD DIALOG=\"-1\" SQLWINDOW=\"True\" "
                                   "ERROR=\"2\" SEQ=\"z\"/><USERCMD SEQ=\"9\"/></KDDOC>");
    // OTHER is skipped and the first USERCMD is the one read: its SEQ="z" gives 0, not the 9 of
    // the second element.
    const TUserCommand f = GetCommandValue(UserCommandFolder() + QStringLiteral("F.cmd"));
    EXPECT_TRUE(f.Dialog && f.SQLWindow && f.Error);
    EXPECT_EQ(f.Seq, 0);
    Write(QStringLiteral("E.cmd"), "<KDDOC KDDOC-VERSION=\"2\"/>");
    EXPECT_EQ(GetCommandValue(UserCommandFolder() + QStringLiteral("E.cmd")), TUserCommand());
    // A file that cannot be opened names itself.
    try {
        GetCommandValue(UserCommandFolder() + QStringLiteral("missing.cmd"));
        ADD_FAILURE();
    } catch (const TkdFileError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("ファイルを開けません。"))) << qPrintable(e.Message());
    }
}

TEST_F(UserCommandFileTest, ListTakesEveryCaseOfTheExtensionAndSortsByNumberThenName)
{
    Write(QStringLiteral("B.cmd"), "<KDDOC KDDOC-VERSION=\"2\"><USERCMD SEQ=\"1\" SHORTCUT=\"16449\"/></KDDOC>");
    Write(QStringLiteral("A.CMD"), "<KDDOC KDDOC-VERSION=\"2\"><USERCMD SEQ=\"1\"/></KDDOC>");
    Write(QStringLiteral("C.Cmd"), "<KDDOC KDDOC-VERSION=\"2\"><USERCMD SEQ=\"0\"/></KDDOC>");
    Write(QStringLiteral("neg.cmd"), "<KDDOC KDDOC-VERSION=\"2\"><USERCMD SEQ=\"-5\"/></KDDOC>");
    // The one file without a version, so its number depends on the reader: 7 where that is
    // accepted, 0 where it is refused. It stays in the list either way.
    Write(QStringLiteral("old.cmd"), "<KDDOC><USERCMD SEQ=\"7\"/></KDDOC>");
    Write(QStringLiteral("notes.txt"), "x");
    // Joins name and number, so one comparison checks the order, the numbers read and that
    // notes.txt was left out.
    auto names = [](const QList<TCommandEntry> &l) {
        QStringList n;
        for (const TCommandEntry &e : l)
            n << QStringLiteral("%1:%2").arg(e.Name).arg(e.Seq);
        return n;
    };
    // The menu accepts the file without a version; the editor's list counts it as 0. The
    // exchange sort by number does not keep the name order of equal numbers.
    EXPECT_EQ(names(OrderCommandEntries(ListUserCommands(kMissingVersionAccepted))),
              (QStringList{"neg:-5", "C:0", "A:1", "B:1", "old:7"}));
    // With old at 0 the equal numbers change places. From name order A B C neg old, the first pass
    // brings neg to the front and leaves B A C old; C then changes with B, giving A B old; old
    // changes with A, giving old B A. With old at 7 that last exchange does not happen and A stays
    // before B.
    EXPECT_EQ(names(OrderCommandEntries(ListUserCommands(kMissingVersionRefused))),
              (QStringList{"neg:-5", "C:0", "old:0", "B:1", "A:1"}));
    // B alone has a SHORTCUT attribute; a missing one must read as 0.
    for (const TCommandEntry &e : ListUserCommands(0))
        EXPECT_EQ(e.Shortcut, e.Name == QLatin1String("B") ? 16449 : 0) << qPrintable(e.Name);

    // A name is found with its own extension's case, then without regard to case.
    EXPECT_EQ(UserCommandPath(QStringLiteral("A")), UserCommandFolder() + QStringLiteral("A.CMD"));
    EXPECT_EQ(UserCommandPath(QStringLiteral("NEG")), UserCommandFolder() + QStringLiteral("neg.cmd"));
    // With no file to find, the name keeps its case and gets a lower-case .cmd, which is where a
    // new command is written.
    EXPECT_EQ(UserCommandPath(QStringLiteral("new")), UserCommandFolder() + QStringLiteral("new.cmd"));
    // A dot inside a name is not the start of an extension: "a.b" finds this file, while "a" must
    // still find A.CMD and not stop at a.b.cmd.
    Write(QStringLiteral("a.b.cmd"), "<KDDOC KDDOC-VERSION=\"2\"><USERCMD SEQ=\"2\"/></KDDOC>");
    EXPECT_EQ(UserCommandPath(QStringLiteral("a.b")), UserCommandFolder() + QStringLiteral("a.b.cmd"));
    EXPECT_EQ(UserCommandPath(QStringLiteral("a")), UserCommandFolder() + QStringLiteral("A.CMD"));
}

TEST_F(UserCommandFileTest, NamesThatLeaveTheFolderOrCannotBeFilesAreRefused)
{
    // The limit is 255 bytes of UTF-8 with the extension counted: 252 letters and ".cmd" make 256,
    // while the 251 letters accepted below make 255. The 84 characters of three bytes each are 252
    // bytes again, so counting characters would let them through.
    const QString tooLong = QString(252, u'a');
    // Both slashes are refused whatever the platform's own separator is, and so are a leading dot
    // and an embedded null character.
    for (const QString &bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral(".hidden"),
                               QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("a\\b"),
                               QStringLiteral("a") + QChar(0) + QStringLiteral("b"), tooLong,
                               QString(84, QChar(0x8868))})
        EXPECT_FALSE(IsValidCommandName(bad)) << qPrintable(bad);
    // Dots are refused only at the start, so "x.." passes; quotes, blanks and an asterisk are
    // accepted as well.
    for (const QString &good : {QStringLiteral("A"), QStringLiteral("表の件数"), QStringLiteral("a.b"),
                                QStringLiteral("x.."), QString(251, u'a'), QStringLiteral("SELECT * FROM \"x\"")})
        EXPECT_TRUE(IsValidCommandName(good)) << qPrintable(good);
}

} // namespace

// Saved sources against the sandbox server: folders with and without a trailing separator,
// roles and schemas, numbering, the script-name table (hit, miss, dropped), the header line
// in the script's encoding, the save dialog, hostile names and failures raised to the editor.
#include "app/fmain.h"
#include "browser/fobject.h"
#include "browser/savedsource.h"
#include "core/kddialogsupport.h"
#include "core/kdeditorreg.h"
#include "core/kdopeners.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "main/program_windows.h"
#include "support/qstring_printer.h"
#include "support/testdb_mainwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "platform/textcodec.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// A file that can't be opened yields a marker text holding its path instead of an error, so a
// failed comparison in a test prints which file was missing.
QString ReadFile(const QString &path, TFileEncoding enc)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing %1>").arg(path);
    return DecodeFileText(f.readAll(), enc);
}

// GoogleTest builds a new fixture object for each test, so Dir is a fresh folder every time. The
// options, the name table and the save hook are global and outlive the object, so tests must set
// or reset what they rely on.
class SavedSourceTest : public testdb::MainWindowTest
{
protected:
    // Encoding 2 is what the tests read back as UTF-8, and with an empty name table the file names
    // come from the object names. A test that needs something else changes the global options
    // itself.
    void SetOptions(TkdOption &o) override
    {
        o.UpdateToCommit = true;
        o.Encoding = 2;
        TScriptOption::Global().NameTable.clear();
    }
    void SetUp() override
    {
        testdb::MainWindowTest::SetUp();
        exec(QStringLiteral("CREATE TABLE %1.t1 (x int)").arg(schema()));
        Form = Open();
    }
    // The hook goes first: the dialog test installs lambdas that hold references to its own local
    // variables, which are gone once the test body has returned. The name table is cleared so that
    // a registration made by one test can't rename files in the next.
    void TearDown() override
    {
        SetSaveFileHook({});
        testdb::MainWindowTest::TearDown();
        TScriptOption::Global().NameTable.clear();
    }
    // The script the program writes for the test's table t1, line by line.
    QStringList TableScriptLines()
    {
        // The checks here are EXPECT and not ASSERT because ASSERT needs a function returning
        // void. value(0) gives an empty string for an empty list, so a missing script is reported
        // as a failure rather than read out of range.
        TScriptSink sink;
        EXPECT_TRUE(Form->OutputScript(45, schema(), QStringLiteral("t1"), sink));
        EXPECT_TRUE(sink.Lines().value(0).startsWith(QStringLiteral("CREATE TABLE "))) << sink.Lines().join('\n').toStdString();
        return sink.Lines();
    }
    // Writes all five save-before options at each call, so a flag left out goes back to false even
    // if an earlier call had turned it on. Encoding and the save-after options are not touched and
    // keep whatever the test gave them.
    void Before(const QString &dir, bool renum = false, bool head = false, bool dialog = false)
    {
        TkdOption &o = TkdOption::Global();
        o.SaveBeforeSrc = true;
        o.SaveBeforeSrcDir = dir;
        o.SaveBeforeSrcRenum = renum;
        o.SaveBeforeSrcHead = head;
        o.SaveBeforeSrcDialog = dialog;
    }

    TfrmObject *Form = nullptr;
    QTemporaryDir Dir;
};

} // namespace

TEST_F(SavedSourceTest, OptionOffWritesNothing)
{
    TkdOption::Global().SaveBeforeSrc = false;
    // The folder is a valid one, so an empty result below is due to the switch and not to a
    // missing path.
    TkdOption::Global().SaveBeforeSrcDir = Dir.path() + QStringLiteral("/");
    Form->SaveBeforeSource(schema(), QStringLiteral("t1"), 45);
    // AllEntries lists folders as well as files, so even a schema subfolder created without a file
    // in it would fail the test.
    EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(SavedSourceTest, FolderFollowsTheDocumentedPaths)
{
    const QString base = Dir.path();
    struct Case { QString dir; QString schema; QString name; int code; QString file; };
    const QList<Case> cases = {
        // With a trailing separator, and without: the schema is appended directly.
        {base + "/src/", schema(), "t1", 45, base + "/src/" + schema() + "/TABLE/t1.SQL"},
        {base + "/src", schema(), "t1", 45, base + "/src" + schema() + "/TABLE/t1.SQL"},
        {base + "\\win\\", schema(), "t1", 45, base + "/win/" + schema() + "/TABLE/t1.SQL"},
        // A role (one the server has built in): no schema, type folder ROLE; a schema: no type name.
        {base + "/src/", "", "pg_monitor", 68, base + "/src/ROLE/pg_monitor.SQL"},
        {base + "/src/", "", schema(), 4, base + "/src/" + schema() + ".SQL"},
    };
    // The object codes choose the path: 45 gives the type folder TABLE, 68 gives ROLE, and 4 puts
    // the file straight into the base folder. Without the trailing separator, "/src" and a schema
    // s give "/srcs/TABLE/t1.SQL".
    for (const Case &c : cases) {
        Before(c.dir);
        Form->SaveBeforeSource(c.schema, c.name, c.code);
        EXPECT_TRUE(QFileInfo::exists(c.file)) << c.file.toStdString();
        const QString text = ReadFile(c.file, TFileEncoding::Utf8);
        // The last script line is ended by CR LF too. The marker text that ReadFile returns for a
        // missing file doesn't end that way, so it fails here as well.
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n"))) << c.file.toStdString() << "\n" << text.toStdString();
    }
    // Replaced at every change without numbering.
    Before(base + "/src/");
    Form->SaveBeforeSource(schema(), QStringLiteral("t1"), 45);
    // The first case already wrote t1.SQL into this folder, so a single entry after the second
    // save shows that the file was overwritten.
    EXPECT_EQ(QDir(base + "/src/" + schema() + "/TABLE").entryList(QDir::Files).size(), 1);
}

TEST_F(SavedSourceTest, NumberingTakesTheFirstFreeNumber)
{
    const QString dir = Dir.path() + QStringLiteral("/");
    Before(dir, true);
    const QString folder = dir + schema() + QStringLiteral("/TABLE/");
    // Three saves of the same object take the numbers 00, 01 and 02.
    Form->SaveBeforeSource(schema(), QStringLiteral("t1"), 45);
    Form->SaveBeforeSource(schema(), QStringLiteral("t1"), 45);
    Form->SaveBeforeSource(schema(), QStringLiteral("t1"), 45);
    EXPECT_TRUE(QFileInfo::exists(folder + "t1_02.SQL"));
    // Leaves a gap at 00 while 01 and 02 are still there. The next save must fill the gap, which
    // tells "first free" apart from "highest plus one", which would give 03.
    QFile::remove(folder + "t1_00.SQL");
    Form->SaveBeforeSource(schema(), QStringLiteral("t1"), 45);
    EXPECT_TRUE(QFileInfo::exists(folder + "t1_00.SQL"));
    // Occupies every two-digit name from t1_00 to t1_99. The number is padded to width 2 with
    // zeros, so 7 becomes "07"; files that already exist are merely emptied.
    for (int i = 0; i < 100; ++i) {
        QFile f(folder + QStringLiteral("t1_%1.SQL").arg(i, 2, 10, QLatin1Char('0')));
        f.open(QIODevice::WriteOnly);
    }
    Form->SaveBeforeSource(schema(), QStringLiteral("t1"), 45);
    EXPECT_TRUE(QFileInfo::exists(folder + "t1_100.SQL"));
    // t1_100.SQL exists by now, yet the same name is expected again: past 99 the number stays at
    // 100, and a further save would go to that file. The folder is passed without its final "/",
    // since the function adds the separator itself.
    EXPECT_EQ(SavedSourceFile(folder.chopped(1), QStringLiteral("t1"), true), folder + "t1_100.SQL");
}

TEST_F(SavedSourceTest, NameTableGivesTheFileNameAndADroppedTableRaises)
{
    exec(QStringLiteral("CREATE TABLE %1.names (owner text, object_name text, object_type text, script_name text)").arg(schema()));
    exec(QStringLiteral("INSERT INTO %1.names VALUES ('%1', 't1', 'TABLE', 'customer_master')").arg(schema()));
    // An entry has the form database=schema.table, here with unquoted names. The entry for the
    // connected database is the one that leads to the table just filled.
    TScriptOption::Global().NameTable = {testdb::params().database + QStringLiteral("=") + schema() + QStringLiteral(".names")};
    const QString dir = Dir.path() + QStringLiteral("/");
    Before(dir);
    Form->SaveBeforeSource(schema(), QStringLiteral("t1"), 45);
    EXPECT_TRUE(QFileInfo::exists(dir + schema() + "/TABLE/customer_master.SQL"));
    exec(QStringLiteral("CREATE TABLE %1.t2 (x int)").arg(schema()));
    // t2 has no row in the names table, so the file falls back to the object's own name.
    Form->SaveBeforeSource(schema(), QStringLiteral("t2"), 45);
    EXPECT_TRUE(QFileInfo::exists(dir + schema() + "/TABLE/t2.SQL"));
    // A hostile SCRIPT_NAME stays inside the folder.
    exec(QStringLiteral("UPDATE %1.names SET script_name = '../../../evil'").arg(schema()));
    // The slashes are dropped and the dots stay: "../../../evil" becomes "......evil", one plain
    // file name with six dots that can't climb out of the TABLE folder.
    Form->SaveBeforeSource(schema(), QStringLiteral("t1"), 45);
    EXPECT_TRUE(QFileInfo::exists(dir + schema() + "/TABLE/......evil.SQL"));
    // The registration stays in the options while its table disappears. The lookup then has to
    // raise, unlike a missing row, which quietly falls back to the object name.
    exec(QStringLiteral("DROP TABLE %1.names").arg(schema()));
    EXPECT_THROW(Form->SaveBeforeSource(schema(), QStringLiteral("t1"), 45), std::exception);
}

TEST_F(SavedSourceTest, HeaderIsWrittenInTheScriptsEncoding)
{
    const QString dir = Dir.path() + QStringLiteral("/");
    Before(dir, false, true);
    // The time stamp in the header follows these two global patterns. Fixing them lets the
    // expression below demand a form such as 2001/02/03 04:05:06.
    TkdFormatSettings::Global().ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    TkdFormatSettings::Global().LongTimeFormat = QStringLiteral("hh:nn:ss");
    for (int enc : {2, 3, 4, 0}) {
        TkdOption::Global().Encoding = enc;
        TkdOption::Global().SaveAfterSrc = true;
        // There is no trailing separator, so the schema is joined straight to "after". The path
        // read back below is built the same way.
        TkdOption::Global().SaveAfterSrcDir = dir + QStringLiteral("after");
        TkdOption::Global().SaveAfterSrcHead = true;
        Form->SaveBeforeSource(schema(), QStringLiteral("t1"), 45);
        Form->SaveAfterSource(schema(), QStringLiteral("t1"), 45);
        const QString path = dir + schema() + "/TABLE/t1.SQL";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // None of the four encodings may put a byte order mark in front, be it UTF-8 or UTF-16 in
        // either byte order. The decoding below therefore depends on being given the right
        // encoding.
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) << enc;
        const QString text = DecodeFileText(bytes, GetFileEncoding(enc));
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        // The smallest valid result has three parts: the header, one script line, and the empty
        // string that split leaves behind the final CR LF.
        ASSERT_GE(lines.size(), 3);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^-- \\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d 変更前ソース$"))
                        .match(lines.at(0)).hasMatch()) << lines.at(0).toStdString();
        // mid(1) drops the header. The empty string appended to the expected lines matches the one
        // produced by the final CR LF.
        EXPECT_EQ(lines.mid(1), TableScriptLines() << QString()) << "the table's own script follows the header";
        const QString after = ReadFile(dir + "after" + schema() + "/TABLE/t1.SQL", GetFileEncoding(enc));
        EXPECT_TRUE(after.startsWith(QStringLiteral("-- "))) << enc;
        EXPECT_TRUE(after.section(QStringLiteral("\r\n"), 0, 0).endsWith(QStringLiteral(" 変更後ソース")));
    }
    // Puts the global patterns back to their defaults, since later tests share the same object.
    TkdFormatSettings::Global() = TkdFormatSettings();
    TkdOption::Global().SaveAfterSrcHead = false;
}

// A saved source in the system code page (CP932) of an object that holds a character CP932
// lacks (a comment "café €5"): the whole file is UTF-8 with its mark; one without such a
// character stays CP932 without a mark. Before, each such character became "?".
TEST_F(SavedSourceTest, ASourceWithACharacterCp932LacksIsSavedAsUtf8WithItsMark)
{
    const QString dir = Dir.path() + QStringLiteral("/");
    Before(dir);
    TkdOption::Global().Encoding = 0;
    const QString path = dir + schema() + "/TABLE/t1.SQL";
    for (const QString &comment : {QStringLiteral("café €5"), QStringLiteral("表示")}) {
        SCOPED_TRACE(comment.toStdString());
        exec(QStringLiteral("COMMENT ON TABLE %1.t1 IS '%2'").arg(schema(), comment));
        Form->SaveBeforeSource(schema(), QStringLiteral("t1"), 45);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The expected text is fetched after the comment was set, so it contains it. The added
        // empty string makes join end the last line with CR LF as the saved file does.
        const QString text = (TableScriptLines() << QString()).join(QStringLiteral("\r\n"));
        // Without this guard both byte comparisons could succeed on a script that left the comment
        // out, and the choice of encoding would go untested.
        ASSERT_TRUE(text.contains(comment));
        // The bytes are compared undecoded, so the presence or absence of the mark counts too. The
        // euro sign forces UTF-8 for the whole file, while "表示" can be written in CP932.
        if (comment.contains(u'€'))
            EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF") + text.toUtf8());
        else
            EXPECT_EQ(bytes, textcodec::encode(text, "CP932"));
    }
}

TEST_F(SavedSourceTest, DialogChoosesOrCancels)
{
    const QString dir = Dir.path() + QStringLiteral("/");
    Before(dir, false, false, true);
    TSaveFileRequest asked;
    // Returning no value stands for cancelling the dialog. The save must then end without an
    // exception and without a file, and the copied request shows what the dialog was offered.
    SetSaveFileHook([&](const TSaveFileRequest &r) -> std::optional<QString> {
        asked = r;
        return std::nullopt;
    });
    EXPECT_NO_THROW(Form->SaveBeforeSource(schema(), QStringLiteral("t1"), 45));
    EXPECT_EQ(asked.Title, QStringLiteral("変更前ソースの保存"));
    // The dialog is offered the full path that a save without the dialog would have used.
    EXPECT_EQ(asked.FileName, dir + schema() + "/TABLE/t1.SQL");
    EXPECT_FALSE(QFileInfo::exists(asked.FileName));
    const QString chosen = dir + QStringLiteral("chosen.txt");
    // The chosen path is taken as it is: no schema or type folder is added, and the extension .txt
    // is kept.
    SetSaveFileHook([&](const TSaveFileRequest &) -> std::optional<QString> { return chosen; });
    Form->SaveBeforeSource(schema(), QStringLiteral("t1"), 45);
    EXPECT_EQ(ReadFile(chosen, TFileEncoding::Utf8), (TableScriptLines() << QString()).join(QStringLiteral("\r\n")));
}

TEST_F(SavedSourceTest, HostileNamesStayInsideTheBaseFolder)
{
    // The base lies one level below the temporary folder, so a name that climbed out by one step
    // would show up beside it in the last check.
    const QString base = Dir.path() + QStringLiteral("/base/");
    Before(base);
    const QString nasty = QStringLiteral("..");
    // Mixes path separators, quotes, spaces and a non-ASCII character. In UTF-8 the name takes 15
    // + 40 = 55 bytes, below PostgreSQL's usual limit of 63, so the server doesn't shorten it.
    const QString table = QStringLiteral("../../x \"y\" 表") + QString(40, QLatin1Char('z'));
    exec(QStringLiteral("CREATE SCHEMA \"..\""));
    // Quotes inside a quoted SQL name are doubled. replace changes its string in place, so it
    // works on a copy; the plain name is still needed for the save and the expected path.
    exec(QStringLiteral("CREATE TABLE \"..\".\"%1\" (x int)").arg(QString(table).replace("\"", "\"\"")));
    Form->SaveBeforeSource(nasty, table, 45);
    // This schema has a fixed name and lies outside the test's own schema, so it is dropped right
    // after the save, before any check. If it stayed, the next CREATE SCHEMA for it would fail.
    exec(QStringLiteral("DROP SCHEMA \"..\" CASCADE"));
    // The schema ".." becomes "_..", an ordinary folder name instead of a step up to the parent.
    const QString file = base + QStringLiteral("_../TABLE/") + SafePathPart(table) + QStringLiteral(".SQL");
    EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    // Nothing landed next to the base folder.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("base")});
}

TEST_F(SavedSourceTest, FailuresRaiseToTheEditorNamingThePath)
{
    // A plain file stands where the base folder should be, so no folder can be created beneath it
    // and the save has to fail.
    QFile blocker(Dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Before(Dir.path() + QStringLiteral("/file/"));
    // try and catch are used instead of EXPECT_THROW because the message itself is checked for the
    // path.
    try {
        Form->SaveBeforeSource(schema(), QStringLiteral("t1"), 45);
        ADD_FAILURE() << "no error";
    } catch (const TkdFileError &e) {
        EXPECT_TRUE(e.Message().contains(Dir.path() + QStringLiteral("/file/"))) << e.Message().toStdString();
    }
    // A vanished object: the file is written, empty.
    Before(Dir.path() + QStringLiteral("/ok/"));
    Form->SaveBeforeSource(schema(), QStringLiteral("gone"), 45);
    EXPECT_EQ(QFileInfo(Dir.path() + "/ok/" + schema() + "/TABLE/gone.SQL").size(), 0);
}

TEST_F(SavedSourceTest, ConnectionWindowOpensAndScriptsThroughTheTable)
{
    TObjectArgs received;
    // Replaces the opener for code 45 with one that records its arguments, and hands the script
    // function already registered for 45 back in. Without that last argument the OutputScript
    // calls below would lose the table script.
    RegisterEditor(45, [&](TkdConnForm *owner, const TObjectArgs &a) -> QWidget * {
        received = a;
        auto *w = new TkdForm(owner->Widget());
        w->setWindowTitle(QStringLiteral("TABLE - ") + a.ObjectName);
        TkdMainForm::Instance()->AddChildWindow(w);
        return w;
    }, FindEditor(45)->Script);
    QWidget *w = Form->OpenObject(45, schema(), QStringLiteral("t1"), omData, false, 25);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(qobject_cast<TkdForm *>(w)->OwnerForm(), Form);
    EXPECT_EQ(received.DefTopRecord, 25);
    EXPECT_EQ(received.OpenMode, omData);
    // No window is expected for code 48, and the call reports this by a null pointer, not by an
    // exception.
    EXPECT_EQ(Form->OpenObject(48, schema(), QStringLiteral("t1")), nullptr);
    TScriptSink sink;
    EXPECT_TRUE(Form->OutputScript(45, schema(), QStringLiteral("t1"), sink));
    const QStringList written = sink.Lines();
    EXPECT_EQ(written, TableScriptLines());
    // The sink is deliberately the one already filled: a failed call must return false and leave
    // the earlier lines as they were.
    EXPECT_FALSE(Form->OutputScript(45, schema(), QStringLiteral("gone"), sink));
    EXPECT_EQ(sink.Lines(), written) << "a vanished table adds nothing";
}

// The registration of a script-name table is stored so that both names come back whole, and
// the entries written by the earlier form (names joined at their first ".") still read.
TEST(NameTableRegistration, StoredNamesComeBackWholeAndEarlierEntriesStillRead)
{
    struct Stored { QString schema, table, value; };
    // A quote inside a name is doubled, while trailing spaces and full-width letters stay as they
    // are. With an empty schema the value is the quoted table name alone, with no leading dot.
    const Stored stored[] = {
        {QStringLiteral("kb"), QStringLiteral("nmt"), QStringLiteral("\"kb\".\"nmt\"")},
        {QStringLiteral("kb.x"), QStringLiteral("nmt"), QStringLiteral("\"kb.x\".\"nmt\"")},
        {QStringLiteral("kb"), QStringLiteral("x.nmt"), QStringLiteral("\"kb\".\"x.nmt\"")},
        {QStringLiteral("K\"B "), QStringLiteral("Ｎ m"), QStringLiteral("\"K\"\"B \".\"Ｎ m\"")},
        {QString(), QStringLiteral("Names"), QStringLiteral("\"Names\"")},
    };
    for (const Stored &c : stored) {
        EXPECT_EQ(NameTableValue(c.schema, c.table), c.value) << c.value.toStdString();
        const TNameTableName back = ReadNameTableValue(c.value);
        EXPECT_TRUE(back.Ok) << c.value.toStdString();
        EXPECT_EQ(back.Schema, c.schema) << c.value.toStdString();
        EXPECT_EQ(back.Table, c.table) << c.value.toStdString();
    }
    // Earlier entries: the names as they stand, split at the first ".".
    struct Earlier { QString value, schema, table; };
    // Unquoted names are not trimmed, and everything after the first dot belongs to the table:
    // "a.b.c" gives a and b.c. Without a dot the schema is empty.
    const Earlier earlier[] = {
        {QStringLiteral("tools.names"), QStringLiteral("tools"), QStringLiteral("names")},
        {QStringLiteral("Tools X.Names"), QStringLiteral("Tools X"), QStringLiteral("Names")},
        {QStringLiteral("names "), QString(), QStringLiteral("names ")},
        {QStringLiteral("a.b.c"), QStringLiteral("a"), QStringLiteral("b.c")},
    };
    for (const Earlier &c : earlier) {
        const TNameTableName back = ReadNameTableValue(c.value);
        EXPECT_TRUE(back.Ok) << c.value.toStdString();
        EXPECT_EQ(back.Schema, c.schema) << c.value.toStdString();
        EXPECT_EQ(back.Table, c.table) << c.value.toStdString();
    }
    // Refused are an empty value, a quote that is never closed, three names instead of at most
    // two, and a quoted name with nothing in it.
    for (const QString &bad : {QString(), QStringLiteral("\"open"), QStringLiteral("\"a\".\"b\".\"c\""), QStringLiteral("\"\"")})
        EXPECT_FALSE(ReadNameTableValue(bad).Ok) << bad.toStdString();

    // db1 is also the beginning of db10, so replacing by prefix instead of by the whole database
    // name would damage the third entry.
    QStringList lines{QStringLiteral("db1=a.b"), QStringLiteral("db2=c.d"), QStringLiteral("db10=e.f")};
    // The old line is removed and the new one is added at the end, which is why db1 moves behind
    // db10.
    SetNameTableOf(lines, QStringLiteral("db1"), QStringLiteral("\"x\".\"y\""));
    EXPECT_EQ(lines, QStringList({QStringLiteral("db2=c.d"), QStringLiteral("db10=e.f"), QStringLiteral("db1=\"x\".\"y\"")}));
    EXPECT_EQ(NameTableOf(lines, QStringLiteral("db1")), QStringLiteral("\"x\".\"y\""));
    // An empty value removes the entry altogether rather than leaving "db2=" behind.
    SetNameTableOf(lines, QStringLiteral("db2"), QString());
    EXPECT_EQ(lines, QStringList({QStringLiteral("db10=e.f"), QStringLiteral("db1=\"x\".\"y\"")}));
}

// A database whose name holds "=" has an entry of its own: the databases a and a=b never read
// or remove each other's (the entry parts where its value, names in double quotes, begins).
TEST(NameTableRegistration, DatabasesWhoseNamesHoldEqualsSignsKeepTheirOwnEntries)
{
    const QString a = QStringLiteral("a"), ab = QStringLiteral("a=b"), abc = QStringLiteral("a=b=c");
    QStringList lines;
    SetNameTableOf(lines, ab, NameTableValue(QStringLiteral("s"), QStringLiteral("for a=b")));
    // The stored line is a=b="s"."for a=b". Parted at its first "=", it would wrongly answer for
    // database a with the rest of the line as its value.
    EXPECT_EQ(NameTableOf(lines, a), QString());
    SetNameTableOf(lines, a, NameTableValue(QString(), QStringLiteral("t=1")));
    SetNameTableOf(lines, abc, NameTableValue(QStringLiteral("x=y"), QStringLiteral("z")));
    // Three entries show that none was taken for an older one of another database, though each
    // name is the beginning of the next.
    EXPECT_EQ(lines.size(), 3);
    EXPECT_EQ(NameTableOf(lines, ab), QStringLiteral("\"s\".\"for a=b\""));
    EXPECT_EQ(NameTableOf(lines, a), QStringLiteral("\"t=1\""));
    EXPECT_EQ(NameTableOf(lines, abc), QStringLiteral("\"x=y\".\"z\""));
    EXPECT_EQ(ReadNameTableValue(NameTableOf(lines, ab)).Table, QStringLiteral("for a=b"));
    // Setting or removing one leaves the others.
    SetNameTableOf(lines, a, QString());
    EXPECT_EQ(NameTableOf(lines, ab), QStringLiteral("\"s\".\"for a=b\""));
    EXPECT_EQ(NameTableOf(lines, abc), QStringLiteral("\"x=y\".\"z\""));
    SetNameTableOf(lines, ab, QString());
    EXPECT_EQ(lines, QStringList{QStringLiteral("a=b=c=\"x=y\".\"z\"")});
    // An entry of an earlier version (names as they stand) still reads for its database.
    EXPECT_EQ(NameTableOf({QStringLiteral("a=b=kb.names")}, ab), QStringLiteral("kb.names"));
    // With no quote to mark where the value starts, this line is read as database a=b with the
    // value kb.names, so database a finds nothing.
    EXPECT_EQ(NameTableOf({QStringLiteral("a=b=kb.names")}, a), QString());
}

// The argument vectors of pg_dump and pg_restore built from the option records: the fixed
// order, the gates of format, method, server and program version, patterns and database
// names that cannot be misread, the log's rendering, the child's environment and the
// version text of a program.
#include "transfer/client_program.h"

#include "support/qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TClientLogon Logon(const QString &db = QStringLiteral("sales"))
{
    return {QStringLiteral(" db.example "), QStringLiteral("5432 "), QStringLiteral("alice"), QStringLiteral("s3cret"), db};
}

TDumpJob DumpJob(int mode = 0, int server = 150000, int program = 150018)
{
    TDumpJob j;
    j.Logon = Logon();
    j.User = QStringLiteral("alice");
    j.Mode = mode;
    j.Target = QStringLiteral("/backups/sales.dmp");
    j.ServerVersion = server;
    j.ProgramVersion = program;
    return j;
}

TExpOption AllDumpSwitches(int format)
{
    TExpOption o;
    o.Format = format;
    o.RoleName = QStringLiteral(" admin ");
    o.Compres = QStringLiteral("5");
    o.Encoding = QStringLiteral(" utf8 ");
    o.PreData = o.SecData = o.PostData = true;
    o.Data = o.Schema = o.Blobs = o.Owner = o.Grants = o.Tablespaces = true;
    o.UnlogTbl = o.Securitylbl = o.Quote = o.Serializable = true;
    o.CreateDataBase = o.DropDataBase = o.ColumnInserts = o.Inserts = o.Trigger = true;
    o.DollarQuoting = o.Authorization = o.Oid = true;
    o.TimeOutMil = QStringLiteral("3000 ");
    return o;
}

QStringList Split(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

TEST(DumpArguments, EverySwitchInItsPlaceForPlainFormatWithTables)
{
    TDumpJob job = DumpJob(2, 110000, 110005);
    job.Objects = {{QStringLiteral("sales "), QStringLiteral(" orders")}, {QStringLiteral("hr"), QStringLiteral("staff")}};
    const QStringList args = DumpArguments(AllDumpSwitches(0), job);
    // The role is a name: its blanks belong to it (" admin " is not the role admin).
    const QStringList expected = QStringList{"-h", "db.example", "-p", "5432", "-U", "alice", "--role", " admin ", "-w", "-v",
                                             "-F", "p", "-E", "utf8", "-f", "/backups/sales.dmp",
                                             // catalog names are matched whole: blanks at their
                                             // ends belong to them
                                             "-t", "\"sales \".\" orders\"", "-t", "\"hr\".\"staff\"",
                                             "--section", "pre-data", "--section", "data", "--section", "post-data",
                                             "-a", "-s", "-b", "-O", "-x", "--no-tablespaces",
                                             "--no-unlogged-table-data", "--no-security-labels", "--quote-all-identifiers",
                                             "--serializable-deferrable", "-C", "-c", "--column-inserts", "--inserts",
                                             "--disable-triggers", "--disable-dollar-quoting",
                                             "--use-set-session-authorization", "-o", "--lock-wait-timeout=3000",
                                             "-d", "sales"};
    EXPECT_EQ(args, expected);
    // The connection's database and the chosen role are catalog names: blanks at their ends
    // belong to them and go with them.
    TDumpJob blanks = DumpJob(2, 110000, 110005);
    blanks.Logon = Logon(QStringLiteral("sales "));
    TExpOption role = AllDumpSwitches(0);
    role.RoleName = QStringLiteral("admin ");
    const QStringList kept = DumpArguments(role, blanks);
    EXPECT_EQ(kept.mid(kept.indexOf("--role"), 2), (QStringList{"--role", "admin "}));
    EXPECT_EQ(kept.mid(kept.size() - 2), (QStringList{"-d", "sales "}));
}

TEST(DumpArguments, GatesOfFormatMethodAndVersions)
{
    struct Case {
        const char *name;
        int format, mode, server, program;
        const char *present;
        const char *absent;
    } cases[] = {
        // Non-plain formats leave out the plain-only switches; custom and directory compress.
        {"custom", 1, 1, 150000, 150018, "-F c -Z -b", "-O -c --no-tablespaces --disable-triggers"},
        {"tar", 2, 1, 150000, 150018, "-F t -b", "-Z -O -c --no-tablespaces --disable-triggers"},
        {"directory", 3, 2, 150000, 150018, "-F d -Z -b", "-O -c"},
        {"plain has no compression", 0, 1, 150000, 150018, "-F p -b -O", "-Z"},
        // Large objects only with schemas or tables.
        {"whole database", 1, 0, 150000, 150018, "-F c", "-b -n -t"},
        // Sections from 9.2, the four 9.1 switches from 9.1.
        {"server 9.0", 0, 0, 90000, 90024, "-O", "--section --no-unlogged-table-data --quote-all-identifiers"},
        {"server 9.1", 0, 0, 90100, 90124, "--no-unlogged-table-data --serializable-deferrable", "--section"},
        {"server 9.2", 0, 0, 90200, 90224, "--section --no-security-labels", ""},
        // Table OIDs only where both the server and the program are older than 12.
        {"oids on 11", 0, 0, 110000, 110005, "-o", ""},
        {"no oids for a server of 12", 0, 0, 120000, 110005, "", "-o"},
        {"no oids for pg_dump 15", 0, 0, 110000, 150018, "", "-o"},
        {"no oids for a program of unknown version", 0, 0, 110000, 0, "", "-o"},
    };
    for (const Case &c : cases) {
        const QStringList args = DumpArguments(AllDumpSwitches(c.format), DumpJob(c.mode, c.server, c.program));
        for (const QString &p : Split(c.present))
            EXPECT_TRUE(args.contains(p)) << c.name << ": " << p.toStdString();
        for (const QString &a : Split(c.absent))
            EXPECT_FALSE(args.contains(a)) << c.name << ": " << a.toStdString();
    }
}

TEST(DumpArguments, NothingOptionalWhenNothingIsSet)
{
    EXPECT_EQ(DumpArguments(TExpOption(), DumpJob()),
              (QStringList{"-h", "db.example", "-p", "5432", "-U", "alice", "-w", "-v", "-F", "p", "-f",
                           "/backups/sales.dmp", "-d", "sales"}));
}

TEST(DumpArguments, NamesArePatternsThatMatchThemselvesOnly)
{
    TDumpJob job = DumpJob(1);
    job.Objects = {{QStringLiteral("a\"b"), QString()}, {QStringLiteral("売上 2024.*?"), QString()}, {QStringLiteral("Mixed"), QString()}};
    const QStringList args = DumpArguments(TExpOption(), job);
    EXPECT_TRUE(args.contains(QStringLiteral("\"a\"\"b\"")));
    EXPECT_TRUE(args.contains(QStringLiteral("\"売上 2024.*?\"")));
    EXPECT_TRUE(args.contains(QStringLiteral("\"Mixed\"")));
}

TEST(DumpArguments, TheDatabaseIsNeverReadAsASwitchOrAConnectionString)
{
    EXPECT_EQ(DatabaseArgument(QStringLiteral("sales")), QStringLiteral("sales"));
    EXPECT_EQ(DatabaseArgument(QStringLiteral("a=b")), QStringLiteral("dbname='a=b'"));
    EXPECT_EQ(DatabaseArgument(QStringLiteral("x='y\\")), QStringLiteral("dbname='x=\\'y\\\\'"));
    EXPECT_EQ(DatabaseArgument(QStringLiteral("postgresql://h/d")), QStringLiteral("dbname='postgresql://h/d'"));
    TDumpJob job = DumpJob();
    job.Logon.Database = QStringLiteral("-weird");
    const QStringList args = DumpArguments(TExpOption(), job);
    ASSERT_GE(args.size(), 2);
    EXPECT_EQ(args.mid(args.size() - 2), (QStringList{"-d", "-weird"}));
}

TEST(DumpArguments, NoArgumentHoldsThePassword)
{
    TDumpJob job = DumpJob(2);
    job.Objects = {{QStringLiteral("s3cret"), QStringLiteral("t")}};
    for (int format = 0; format < 4; ++format) {
        for (const QString &a : DumpArguments(AllDumpSwitches(format), job))
            EXPECT_NE(a, QStringLiteral("s3cret"));
        TRestoreJob r;
        r.Logon = Logon();
        r.User = QStringLiteral("alice");
        r.Archive = QStringLiteral("/b.dmp");
        for (const QString &a : RestoreArguments(TImpOption(), r))
            EXPECT_FALSE(a.contains(QStringLiteral("s3cret")));
    }
}

TEST(RestoreArguments, EverySwitchInItsPlace)
{
    TImpOption o;
    o.RoleName = QStringLiteral("admin");
    o.JobNo = QStringLiteral("4");
    o.PreData = o.SecData = o.PostData = true;
    o.Data = o.Schema = o.Owner = o.Grants = o.Tablespaces = o.Securitylbl = true;
    o.CreateDataBase = o.Clean = o.Trigger = o.NoData = o.Authorization = o.Error = true;
    TRestoreJob job;
    job.Logon = Logon(QStringLiteral(" sales "));
    job.User = QStringLiteral("alice");
    job.Mode = 2;
    job.Schema = QStringLiteral("Sales");
    job.Table = QStringLiteral("order lines");
    job.Archive = QStringLiteral("/backups/a b.dmp");
    job.ServerVersion = 150000;
    // The database name is passed untrimmed; names go as they stand.
    EXPECT_EQ(RestoreArguments(o, job),
              (QStringList{"-h", "db.example", "-p", "5432", "-U", "alice", "--role", "admin", "-w", "-v",
                           "-d", " sales ", "-j", "4", "--section", "pre-data", "--section", "data", "--section",
                           "post-data", "-a", "-s", "-O", "-x", "--no-tablespaces", "--no-security-labels", "-C", "-c",
                           "--disable-triggers", "--no-data-for-failed-tables", "--use-set-session-authorization", "-e",
                           "-n", "Sales", "-t", "order lines", "/backups/a b.dmp"}));
    // A role box of blanks only names no role.
    o.RoleName = QStringLiteral("  ");
    EXPECT_FALSE(RestoreArguments(o, job).contains(QStringLiteral("--role")));
}

TEST(RestoreArguments, JobsSingleTransactionDirectoryAndVersions)
{
    TRestoreJob job;
    job.Logon = Logon();
    job.User = QStringLiteral("alice");
    job.Archive = QStringLiteral("/b");
    job.ServerVersion = 150000;
    TImpOption o;
    o.JobNo = QStringLiteral("2");
    o.Transaction = true;
    // A job count and one transaction exclude each other: with both, neither is written.
    QStringList a = RestoreArguments(o, job);
    EXPECT_FALSE(a.contains("-j"));
    EXPECT_FALSE(a.contains("-1"));
    o.Transaction = false;
    a = RestoreArguments(o, job);
    EXPECT_TRUE(a.contains("-j"));
    o.JobNo.clear();
    o.Transaction = true;
    a = RestoreArguments(o, job);
    EXPECT_TRUE(a.contains("-1"));
    // Directory format: -F d; pg_restore runs it in parallel and leaves its tablespaces out
    // as it does for the other formats, so -j and --no-tablespaces go as the boxes say.
    o.Format = 1;
    o.JobNo = QStringLiteral("3");
    o.Transaction = false;
    o.Tablespaces = true;
    a = RestoreArguments(o, job);
    EXPECT_TRUE(a.contains("d"));
    EXPECT_TRUE(a.contains("-j"));
    EXPECT_TRUE(a.contains("--no-tablespaces"));
    // Sections from 9.2, security labels from 9.1; one schema per run in mode 1, its name as
    // the window gives it (a schema " hr " is another than "hr").
    o = TImpOption();
    o.PreData = o.Securitylbl = true;
    job.ServerVersion = 90100;
    job.Mode = 1;
    job.Schema = QStringLiteral(" hr ");
    a = RestoreArguments(o, job);
    EXPECT_FALSE(a.contains("--section"));
    EXPECT_TRUE(a.contains("--no-security-labels"));
    EXPECT_EQ(a.mid(a.size() - 3), (QStringList{"-n", " hr ", "/b"}));
    // A program that knows --strict-names gets it before the names: a schema or table the
    // archive lacks is an error, not a run that restores nothing. A list file replaces them.
    job.ProgramVersion = 150018;
    a = RestoreArguments(o, job);
    EXPECT_EQ(a.mid(a.size() - 4), (QStringList{"--strict-names", "-n", " hr ", "/b"}));
    job.ListFile = QStringLiteral("/tmp/l.list");
    a = RestoreArguments(o, job);
    EXPECT_EQ(a.mid(a.size() - 3), (QStringList{"-L", "/tmp/l.list", "/b"}));
    job.ListFile.clear();
    job.ServerVersion = 90000;
    EXPECT_FALSE(RestoreArguments(o, job).contains("--no-security-labels"));
}

TEST(ClientProgram, TheLogShowsEachArgumentReadably)
{
    EXPECT_EQ(RenderCommandLine(QStringLiteral("/usr/bin/pg_dump"), {"-h", "", "-f", "/my files/a.dmp", "-n", "\"x\"", "a\\b"}),
              QStringLiteral("/usr/bin/pg_dump -h \"\" -f \"/my files/a.dmp\" -n \"\\\"x\\\"\" \"a\\\\b\""));
}

TEST(ClientProgram, ThePasswordGoesToTheChildOnlyForTheLogonUser)
{
    QProcessEnvironment base;
    base.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
    base.insert(QStringLiteral("PGPASSWORD"), QStringLiteral("inherited"));
    TClientLogon l = Logon();
    EXPECT_EQ(ClientEnvironment(l, QStringLiteral("alice"), base).value(QStringLiteral("PGPASSWORD")), QStringLiteral("s3cret"));
    // Another user: the password file decides, not the logon's or an inherited password.
    EXPECT_FALSE(ClientEnvironment(l, QStringLiteral("bob"), base).contains(QStringLiteral("PGPASSWORD")));
    // A logon user whose name ends in a blank is that user: its password goes with it, and
    // not with the user of the name without the blank.
    TClientLogon blank = l;
    blank.LogonUser = QStringLiteral("alice ");
    EXPECT_EQ(ClientEnvironment(blank, QStringLiteral("alice "), base).value(QStringLiteral("PGPASSWORD")), QStringLiteral("s3cret"));
    EXPECT_FALSE(ClientEnvironment(blank, QStringLiteral("alice"), base).contains(QStringLiteral("PGPASSWORD")));
    // A logon without a password leaves the environment as it is.
    l.Password.clear();
    EXPECT_EQ(ClientEnvironment(l, QStringLiteral("alice"), base).value(QStringLiteral("PGPASSWORD")), QStringLiteral("inherited"));
    EXPECT_EQ(ClientEnvironment(l, QStringLiteral("alice"), base).value(QStringLiteral("PATH")), QStringLiteral("/usr/bin"));
}

TEST(ClientProgram, VersionsOfProgramsAndTheirMajorRelease)
{
    EXPECT_EQ(ClientVersionOfText(QStringLiteral("pg_dump (PostgreSQL) 15.18 (Debian 15.18-0+deb12u1)")), 150018);
    EXPECT_EQ(ClientVersionOfText(QStringLiteral("pg_restore (PostgreSQL) 9.6.24")), 90624);
    EXPECT_EQ(ClientVersionOfText(QStringLiteral("pg_dump (PostgreSQL) 17devel")), 0);
    EXPECT_EQ(ClientVersionOfText(QStringLiteral("garbage")), 0);
    EXPECT_EQ(MajorVersion(150018), 150000);
    EXPECT_EQ(MajorVersion(90624), 90600);
    EXPECT_EQ(MajorVersionText(160002), QStringLiteral("16"));
    EXPECT_EQ(MajorVersionText(90624), QStringLiteral("9.6"));
}

TEST(ClientProgram, ABareFileNameLiesInTheDocumentsFolder)
{
    EXPECT_EQ(ResolveClientPath(QStringLiteral("/tmp/a.dmp")), QStringLiteral("/tmp/a.dmp"));
    EXPECT_TRUE(ResolveClientPath(QStringLiteral("a.dmp")).endsWith(QStringLiteral("/a.dmp")));
    EXPECT_FALSE(QFileInfo(ResolveClientPath(QStringLiteral("a.dmp"))).isRelative());
}

// After a failed run: what the run made or wrote over goes, what it never touched stays.
TEST(ClientProgram, AFailedRunsOutputIsRemovedAndAnUntouchedFileKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Nothing there before or after: nothing to say.
    const QString none = dir.filePath(QStringLiteral("none.dmp"));
    EXPECT_EQ(RemoveFailedOutput(none, ReadOutputState(none)), QString());
    // A file the run made.
    const QString made = dir.filePath(QStringLiteral("made.dmp"));
    const TOutputState beforeMade = ReadOutputState(made);
    EXPECT_FALSE(beforeMade.Existed);
    write(made, QByteArray());
    EXPECT_EQ(RemoveFailedOutput(made, beforeMade), QStringLiteral("不完全な出力ファイル「%1」を削除しました。").arg(made));
    EXPECT_FALSE(QFileInfo::exists(made));
    // A directory-format folder the run made, with a file in it.
    const QString folder = dir.filePath(QStringLiteral("folder"));
    const TOutputState beforeFolder = ReadOutputState(folder);
    ASSERT_TRUE(QDir().mkpath(folder));
    write(folder + QStringLiteral("/toc.dat"), "x");
    EXPECT_EQ(RemoveFailedOutput(folder, beforeFolder), QStringLiteral("不完全な出力フォルダ「%1」を削除しました。").arg(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // An existing file the run never touched stays.
    const QString kept = dir.filePath(QStringLiteral("kept.sql"));
    write(kept, "old");
    EXPECT_EQ(RemoveFailedOutput(kept, ReadOutputState(kept)), QString());
    EXPECT_TRUE(QFileInfo::exists(kept));
    // An existing file the run emptied goes, and the sentence says it was written over.
    const TOutputState beforeOver = ReadOutputState(kept);
    write(kept, QByteArray());
    EXPECT_EQ(RemoveFailedOutput(kept, beforeOver),
              QStringLiteral("既存のファイル「%1」は上書きされて不完全になったため、削除しました。").arg(kept));
    EXPECT_FALSE(QFileInfo::exists(kept));
}

// The backup's file name follows its format as the user switches it: the extension of the
// format left becomes the one of the format chosen, a folder of the directory format has
// none; names the user gave another extension, and folders with dots in their path, stay.
TEST(BackupFileForFormat, TheExtensionFollowsTheFormat)
{
    const struct {
        const char *file;
        int from, to;
        const char *expected;
    } cases[] = {
        {"/home/u/bkupdat.sql", dfPlain, dfCustom, "/home/u/bkupdat.dmp"},
        {"/home/u/bkupdat.dmp", dfCustom, dfPlain, "/home/u/bkupdat.sql"},
        {"/home/u/bkupdat.dmp", dfCustom, dfTar, "/home/u/bkupdat.tar"},
        {"/home/u/BKUP.SQL", dfPlain, dfTar, "/home/u/BKUP.tar"},
        {"/home/u/bkupdat.sql", dfPlain, dfDirectory, "/home/u/bkupdat"},
        {"/home/u/bkupdat", dfDirectory, dfPlain, "/home/u/bkupdat.sql"},
        {"/home/u/bkupdat", dfDirectory, dfCustom, "/home/u/bkupdat.dmp"},
        // Not the extension of the format left: as written.
        {"/home/u/sales.backup", dfCustom, dfPlain, "/home/u/sales.backup"},
        {"/home/u/sales.dmp", dfPlain, dfCustom, "/home/u/sales.dmp"},
        {"/home/u/sales.v1", dfDirectory, dfPlain, "/home/u/sales.v1"},
        // Only the name's own extension: the folder's dot is no extension.
        {"/home/u/.backup/db", dfPlain, dfCustom, "/home/u/.backup/db"},
        {"/home/u/.backup/db", dfDirectory, dfTar, "/home/u/.backup/db.tar"},
        {"/home/u/.sql", dfPlain, dfCustom, "/home/u/.sql"},
        {"/home/u/a.sql", dfPlain, dfPlain, "/home/u/a.sql"},
        {"", dfDirectory, dfPlain, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BackupFileForFormat(QString::fromUtf8(c.file), c.from, c.to), QString::fromUtf8(c.expected))
            << c.file << " " << c.from << "→" << c.to;
}

// A plain-format backup is told from the archives pg_restore reads by its first lines, as
// pg_restore tells it; archives, other text and what is no file are not.
TEST(IsPlainFormatDump, ThePlainScriptsOfPgDumpAndNothingElse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char *name;
        QByteArray bytes;
        bool plain;
    } cases[] = {
        {"plain.sql", "--\n-- PostgreSQL database dump\n--\n\n-- Dumped from database version 15.8\n", true},
        {"crlf.sql", "--\r\n-- PostgreSQL database dump\r\n--\r\n\r\n", true},
        {"cluster.sql", "--\n-- PostgreSQL database cluster dump\n--\n\nSET default_transaction_read_only = off;\n", true},
        {"named.dmp", "--\n-- PostgreSQL database dump\n--\n", true},
        {"custom.dmp", QByteArray("PGDMP\x01\x0e\x00\x04\x08\x01\x01", 12), false},
        {"tar.tar", QByteArray(257, '\0') + "ustar\0" "00", false},
        {"script.sql", "CREATE TABLE t (a int);\n", false},
        {"comment.sql", "-- PostgreSQL database dump\n", false},
        {"empty.sql", QByteArray(), false},
    };
    for (const auto &c : cases) {
        QFile f(dir.filePath(QString::fromUtf8(c.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        EXPECT_EQ(IsPlainFormatDump(f.fileName()), c.plain) << c.name;
    }
    EXPECT_FALSE(IsPlainFormatDump(dir.filePath(QStringLiteral("missing.sql"))));
    EXPECT_FALSE(IsPlainFormatDump(dir.path()));
}

TEST(ClientProgram, ArchiveListingsGiveEntriesAndTheDatabase)
{
    const QStringList list{";", "; Archive created at 2026-12-16 10:00:00 UTC", ";     dbname: my db",
                           ";     TOC Entries: 9", ";", "; Selected TOC Entries:", ";",
                           "215; 1259 16390 TABLE public t owner", "3360; 0 16390 TABLE DATA public t owner",
                           "214; 1259 16385 TABLE a b c d owner"};
    EXPECT_EQ(ArchiveDatabaseName(list), QStringLiteral("my db"));
    EXPECT_EQ(ArchiveEntryIds(list), (QList<int>{215, 3360, 214}));
    // The run's list keeps the archive's order whatever order the targets came in.
    EXPECT_EQ(ArchiveListSelection(list, {214, 215}),
              (QStringList{"215; 1259 16390 TABLE public t owner", "214; 1259 16385 TABLE a b c d owner"}));
}

// The first error line of the program's output, said in Japanese with the program's words.
TEST(ClientProgram, TheFirstCauseOfAFailureInJapanese)
{
    const struct {
        QStringList Lines;
        const char *Starts;
    } cases[] = {
        {{"pg_restore: creating TABLE \"public.t\"",
          "pg_restore: error: could not execute query: ERROR:  role \"ghost\" does not exist",
          "pg_restore: error: could not execute query: ERROR:  relation \"t\" already exists"},
         "ロール「ghost」が存在しません。"},
        {{"pg_restore: error: could not execute query: ERROR:  relation \"t\" already exists"}, "オブジェクト「t」は既に存在します。"},
        {{"pg_restore: error: table \"Emp\" not found"}, "アーカイブにテーブル「Emp」がありません。"},
        {{"pg_restore: error: schema \"app\" not found"}, "アーカイブにスキーマ「app」がありません。"},
        {{"pg_restore: error: input file does not appear to be a valid archive"}, "アーカイブを読み込めませんでした。"},
        {{"pg_restore: error: something new"}, "原因: pg_restore: error: something new"},
        // An archive cut short: the cut is why, not the harmless error before it.
        {{"pg_restore: error: could not execute query: ERROR:  schema \"s\" already exists",
          "Command was: CREATE SCHEMA s;", "pg_restore: error: could not read from input file: end of file"},
         "アーカイブが途中で切れているか壊れているため、最後まで読み込めませんでした。"},
        {{"pg_restore: error: could not execute query: ERROR:  relation \"t\" already exists",
          "pg_restore: error: could not find block ID 3412 in archive -- possibly corrupt archive"},
         "アーカイブが途中で切れているか壊れているため"},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(ClientFailureCause(c.Lines).startsWith(QString::fromUtf8(c.Starts))) << ClientFailureCause(c.Lines).toStdString();
    EXPECT_TRUE(ClientFailureCause({"pg_restore: creating TABLE x", "pg_restore: warning: y"}).isEmpty());
}

// クリア drops only what is there where the program knows --if-exists (9.4 on): a database
// lacking some archived objects is cleaned and restored without an error, in one transaction
// too. A program of unknown version gets -c alone.
TEST(RestoreArguments, CleanDropsIfExistsWhereTheProgramKnowsIt)
{
    TRestoreJob job;
    job.Logon = Logon();
    job.User = QStringLiteral("alice");
    job.Archive = QStringLiteral("/b");
    job.ServerVersion = 150000;
    TImpOption o;
    const struct {
        bool clean;
        int program;
        bool ifExists;
    } cases[] = {{true, 150018, true}, {true, 90400, true}, {true, 90300, false}, {true, 0, false}, {false, 150018, false}};
    for (const auto &c : cases) {
        o.Clean = c.clean;
        job.ProgramVersion = c.program;
        const QStringList a = RestoreArguments(o, job);
        EXPECT_EQ(a.contains("-c"), c.clean) << c.program;
        EXPECT_EQ(a.contains("--if-exists"), c.ifExists) << c.program;
        if (c.ifExists)
            EXPECT_EQ(a.indexOf("--if-exists"), a.indexOf("-c") + 1);
    }
}

// A restore's output whose errors are all DROPs of the clean that failed for an object the
// database did not hold (pg_restore's own lines, as release 15 and older releases write them)
// is told from one with any other error, or none.
TEST(ClientFailureCause, OnlyDropsOfMissingObjectsAreToldApart)
{
    const QStringList missing{
        "pg_restore: connecting to database for restore",
        "pg_restore: dropping INDEX t_b_idx",
        "pg_restore: while PROCESSING TOC:",
        "pg_restore: from TOC entry 3201; 1259 17729 INDEX t_b_idx vantor",
        "pg_restore: error: could not execute query: ERROR:  schema \"rs1\" does not exist",
        "Command was: DROP INDEX rs1.t_b_idx;",
        "pg_restore: dropping CONSTRAINT t t_pkey",
        "pg_restore: from TOC entry 3203; 2606 17728 CONSTRAINT t t_pkey vantor",
        "pg_restore: error: could not execute query: ERROR:  schema \"rs1\" does not exist",
        "Command was: ALTER TABLE ONLY rs1.t DROP CONSTRAINT t_pkey;",
        "pg_restore: from TOC entry 216; 1259 17730 TABLE u vantor",
        "pg_restore: error: could not execute query: ERROR:  table \"u\" does not exist",
        "Command was: DROP TABLE public.u;",
        "pg_restore: creating TABLE \"public.u\"",
        "pg_restore: warning: errors ignored on restore: 3"};
    const QStringList older{"pg_restore: [archiver (db)] Error while PROCESSING TOC:",
                            "pg_restore: [archiver (db)] Error from TOC entry 216; 1259 17730 TABLE u vantor",
                            "pg_restore: [archiver (db)] could not execute query: ERROR:  table \"u\" does not exist",
                            "    Command was: DROP TABLE public.u;", "WARNING: errors ignored on restore: 1"};
    QStringList otherError = missing;
    otherError.insert(13, "pg_restore: error: could not execute query: ERROR:  relation \"u\" already exists");
    otherError.insert(14, "Command was: CREATE TABLE public.u (x integer);");
    QStringList dropRefused = missing;
    dropRefused[11] = "pg_restore: error: could not execute query: ERROR:  cannot drop table u because other objects depend on it";
    QStringList connection{"pg_restore: error: connection to server at \"h\" failed: FATAL:  password authentication failed"};
    const struct {
        const char *what;
        QStringList lines;
        bool onlyDrops;
    } cases[] = {
        {"DROPs of missing objects", missing, true},
        {"an older program's words", older, true},
        {"another error beside them", otherError, false},
        {"a DROP the server refused for another reason", dropRefused, false},
        {"a connection refused", connection, false},
        {"no error at all", {"pg_restore: creating TABLE \"public.u\""}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OnlyMissingObjectDrops(c.lines), c.onlyDrops) << c.what;
}
